#pragma once

#include "engine/studio/LayoutReader.h"

namespace axstudio
{

// The reader of page views (class "PageView"): a panel in every form, its table a
// LayoutOptions; the pages are the node's children, which the loader adds.
class PageViewReader : public LayoutReader
{
public:
    static PageViewReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    void applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options) override;
    void applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options) override;

    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;

protected:
    PageViewReader() = default;
};

} // namespace axstudio
