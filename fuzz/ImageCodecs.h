#pragma once

#include "engine/renderer/Image.h"

namespace vorn::fuzz
{

// Reaches each decoder of Image on its own, so that a fuzzer of one format does not spend its
// inputs on the sniffing in front of it.
class CodecImage : public ax::Image
{
public:
    using ax::Image::decodeBmp;
    using ax::Image::decodeJpeg;
    using ax::Image::decodePng;
    using ax::Image::decodeTga;
    using ax::Image::decodeWebp;
};

} // namespace vorn::fuzz
