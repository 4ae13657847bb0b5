#!/usr/bin/env python3
"""Writes one hot-update module as a resource server or a package ships it.

Argument 1 is a JSON object:
  root          folder to write into
  version       the module's version text
  manifestName  project manifest file name (and versionName for the version file)
  packageUrl, manifestUrl, versionUrl   the URLs the manifests name (absent: left out)
  assets        key -> {"path": p, "text": t} or {"path": p, "zip": {entry: text}}; "md5"
                replaces the real digest, "size": false leaves the size out
  assetRoot     folder (under root) the asset files go to; absent: none are written
  searchPaths   optional list for the project manifest

The project manifest lists every asset with the MD5 (hashlib) and size of the bytes
written; zips are made with zipfile, without folder entries.
"""

import hashlib
import io
import json
import os
import sys
import zipfile


def asset_bytes(asset):
    if "zip" in asset:
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
            for name, text in asset["zip"].items():
                archive.writestr(name, text)
        return out.getvalue()
    return asset["text"].encode()


def main():
    spec = json.loads(sys.argv[1])
    root = spec["root"]
    head = {"version": spec["version"]}
    for key, name in (("packageUrl", "packageUrl"), ("manifestUrl", "remoteManifestUrl"),
                      ("versionUrl", "remoteVersionUrl")):
        if key in spec:
            head[name] = spec[key]
    assets = {}
    for key, asset in spec.get("assets", {}).items():
        data = asset_bytes(asset)
        entry = {"path": asset["path"], "md5": asset.get("md5", hashlib.md5(data).hexdigest())}
        if asset.get("size", True):
            entry["size"] = len(data)
        if "zip" in asset:
            entry["compressed"] = True
        assets[key] = entry
        if "assetRoot" in spec:
            target = os.path.join(root, spec["assetRoot"], asset["path"])
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as out:
                out.write(data)
    os.makedirs(root, exist_ok=True)
    if "versionName" in spec:
        with open(os.path.join(root, spec["versionName"]), "w") as out:
            json.dump(head, out)
    project = dict(head, assets=assets)
    if "searchPaths" in spec:
        project["searchPaths"] = spec["searchPaths"]
    with open(os.path.join(root, spec["manifestName"]), "w") as out:
        json.dump(project, out)


main()
