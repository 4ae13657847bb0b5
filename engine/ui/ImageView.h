#pragma once

#include "engine/2d/TextureProtocol.h"
#include "engine/ui/Widget.h"

#include <string>
#include <string_view>

namespace ax
{
namespace ui
{

class Scale9Sprite;

// A widget that shows one image, plain or nine-sliced, sized by the widget's size rules.
//
// - An empty name loads nothing and keeps the previous image, file and type.
// - A non-empty name counts as loaded even when the file or frame is missing; the sizes
//   then follow whatever the renderer holds.
// - While nine-sliced the view never ignores its content size: such a request is dropped.
// - A clone shows the source's sprite frame but reports an empty file.
class ImageView : public Widget, public BlendProtocol
{
public:
    static ImageView* create();
    static ImageView* create(std::string_view imageFileName, TextureResType texType = TextureResType::LOCAL);
    // The creator the object factory registers under "ImageView".
    static Object* createInstance();

    ImageView();
    ~ImageView() override;

    std::string getDescription() const override;
    bool init() override;
    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;
    void onSizeChanged() override;

    virtual bool init(std::string_view imageFileName, TextureResType texType = TextureResType::LOCAL);

    void loadTexture(std::string_view fileName, TextureResType texType = TextureResType::LOCAL);
    void setTextureRect(const Rect& rect);
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    ResourceData getRenderFile();

    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override;

    Scale9Sprite* getImageRenderer() const { return _imageRenderer; }

protected:
    void initRenderer() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void applyScale9(bool enabled);

    Scale9Sprite* _imageRenderer = nullptr;
    bool _scale9Enabled = false;
    bool _prevIgnoreSize = true;
    Rect _capInsets;
    TextureResType _imageTexType = TextureResType::LOCAL;
    Size _imageTextureSize;
    bool _imageRendererAdaptDirty = true;
    std::string _textureFile;
};

} // namespace ui
} // namespace ax
