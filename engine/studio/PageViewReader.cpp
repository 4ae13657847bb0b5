/*
 * Reads page views by handing JSON, binary and table options to LayoutReader unchanged, so page
 * views add no option of their own here. What differs is the widget it creates, plus a singleton
 * of its own for the object factory.
 */
#include "engine/studio/PageViewReader.h"

#include "engine/ui/PageView.h"

namespace axstudio
{

namespace
{

PageViewReader* pageViewReaderInstance = nullptr;

} // namespace

PageViewReader* PageViewReader::getInstance()
{
    if (pageViewReaderInstance == nullptr)
        pageViewReaderInstance = new PageViewReader();
    return pageViewReaderInstance;
}

void PageViewReader::destroyInstance()
{
    delete pageViewReaderInstance;
    // Back to null, so a later getInstance builds a fresh reader.
    pageViewReaderInstance = nullptr;
}

ax::Object* PageViewReader::createInstance()
{
    return getInstance();
}

void PageViewReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    LayoutReader::applyJsonOptions(widget, options);
}

void PageViewReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    LayoutReader::applyBinaryOptions(widget, loader, options);
}

ax::Node* PageViewReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::ui::PageView* pageView = ax::ui::PageView::create();
    // A failed create skips the options and passes the null on.
    if (pageView != nullptr)
        LayoutReader::applyOptions(pageView, options);
    return pageView;
}

} // namespace axstudio
