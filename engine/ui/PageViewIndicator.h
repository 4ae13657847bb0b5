#pragma once

#include "engine/2d/ProtectedNode.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widget.h"

#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Sprite;

namespace ui
{

// A row (or column) of dots, one per page, with a highlight over the current page's dot.
//
// - The dots are retained; the highlight starts hidden and shows while there is a dot.
// - A dot whose image or frame cannot be made is skipped with a log line naming it.
class PageViewIndicator : public ProtectedNode
{
public:
    static PageViewIndicator* create();

    PageViewIndicator();
    ~PageViewIndicator() override;

    bool init() override;

    void indicate(ssize_t index);
    void reset(ssize_t numberOfTotalPages);

    void setDirection(ScrollView::Direction direction);
    void setSpaceBetweenIndexNodes(float space);
    float getSpaceBetweenIndexNodes() const { return _spaceBetweenIndexNodes; }
    void setSelectedIndexColor(const Color3B& color);
    const Color3B& getSelectedIndexColor() const;
    void setSelectedIndexOpacity(uint8_t opacity);
    uint8_t getSelectedIndexOpacity() const;
    void setIndexNodesColor(const Color3B& color);
    const Color3B& getIndexNodesColor() const { return _indexNodesColor; }
    void setIndexNodesOpacity(uint8_t opacity);
    uint8_t getIndexNodesOpacity() const { return _indexNodesOpacity; }
    void setIndexNodesScale(float scale);
    float getIndexNodesScale() const { return _indexNodesScale; }
    void setIndexNodesTexture(std::string_view texName,
                              Widget::TextureResType texType = Widget::TextureResType::LOCAL);

    const std::vector<Sprite*>& getIndexNodes() const { return _indexNodes; }
    Sprite* getCurrentIndexNode() const { return _currentIndexNode; }

private:
    void rearrange();
    Sprite* makeIndexNode() const;

    ScrollView::Direction _direction = ScrollView::Direction::Horizontal;
    std::vector<Sprite*> _indexNodes;
    Sprite* _currentIndexNode = nullptr;
    Sprite* _currentOverlappingIndexNode = nullptr;
    float _spaceBetweenIndexNodes = 23.0f;
    float _indexNodesScale = 1.0f;
    Color3B _indexNodesColor{255, 255, 255};
    uint8_t _indexNodesOpacity = 76;
    bool _useDefaultTexture = true;
    std::string _indexNodesTextureFile;
    Widget::TextureResType _indexNodesTexType = Widget::TextureResType::LOCAL;
};

} // namespace ui
} // namespace ax
