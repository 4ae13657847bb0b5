#pragma once

#include <string>

class JWCustomUIBase;

// The control an element describes (Img, Layout, Button or ListView), loaded with the
// element's items and autoreleased; null for any other type. It sits above the four controls,
// which the mix-in they share does not know.
JWCustomUIBase* createCustomControl(const std::string& element);
