#pragma once

#include "engine/base/Object.h"

#include <array>
#include <string>
#include <string_view>

namespace ax
{

namespace backend
{
class TextureBackend;
struct SamplerDescriptor;
} // namespace backend

// A cube-map texture from six square images of one size, uploaded as RGBA8.
//
// - Faces come in the order +x, -x, +y, -y, +z, -z. RGBA8, RGB8, RG8 and R8 images are
//   converted to RGBA8; any other pixel format is refused.
// - create returns null, with one line, when a face is missing, unreadable, not square, of
//   another size than the first or of a refused format.
// - Main thread only (it makes GPU objects).
class TextureCube : public Object
{
public:
    static TextureCube* create(std::string_view positiveX, std::string_view negativeX,
                               std::string_view positiveY, std::string_view negativeY,
                               std::string_view positiveZ, std::string_view negativeZ);

    TextureCube() = default;
    ~TextureCube() override;

    bool init(std::string_view positiveX, std::string_view negativeX, std::string_view positiveY,
              std::string_view negativeY, std::string_view positiveZ, std::string_view negativeZ);

    void setTexParameters(const backend::SamplerDescriptor& sampler);
    backend::TextureBackend* getBackendTexture() const { return _texture; }
    const std::array<std::string, 6>& getImagePaths() const { return _imagePaths; }

private:
    std::array<std::string, 6> _imagePaths;
    backend::TextureBackend* _texture = nullptr;
};

} // namespace ax
