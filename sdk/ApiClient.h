#pragma once

// The SDK server protocol: one HTTPS POST per request to the "sdk_server_origin" setting with
// the query "?ct=" ct "&ac=" ac and the body "p=…&ts=…&is_jsdk=1&js=1", where "p" is the
// scrambled request object; and the fields the SDK adds by itself (the common request fields,
// the report fields and its three reports).
//
// - Everything runs on the thread that calls the exports and blocks it for the exchange; the
//   state it reads and writes (SdkState.h) is that thread's.
// - The caller keeps its request object: ApiClient works on a deep copy.
// - Failures: the empty text for no reply (a missing origin included, with one log line), a
//   reply that is not JSON unchanged; the reports ignore their replies.

#include <memory>
#include <string>

struct cJSON;

namespace qznet
{

// The reply: empty without one, as received when it is not JSON, else re-printed with "data"
// unscrambled where that succeeded. `fields` null counts as an empty object.
std::string ApiClient(const std::string& ct, const std::string& ac, const cJSON* fields);

// Refreshes sSdkVersion, sUtma and sCommonFields; returns the common fields + "&" +
// sChannelData.
std::unique_ptr<char[]> buildCommonParams();

// Appends each member of sCommonFields that `fields` lacks (case-insensitive); never
// overwrites. Nothing without `fields` or before the first buildCommonParams.
void mergeCommonFields(cJSON* fields);

void reportSdkStep(const std::string& step);
void reportGameStep(const std::string& step);
void reportDevice();

// The reply's "ts" as text: a string as it is, a number truncated to a 64-bit integer,
// anything else empty.
std::string replyTimeStampText(const cJSON* ts);

} // namespace qznet
