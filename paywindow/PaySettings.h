#pragma once

// What the payment window reads of the vorn-settings.json beside the executable: the client's
// "extra_ca_file", a CA file its pages' certificates may chain to besides the system's.

#include <string>

// The settings file's "extra_ca_file", empty when the file or the member is missing (a file
// that cannot be read or parsed gets one log line).
std::string payExtraCaFile();
