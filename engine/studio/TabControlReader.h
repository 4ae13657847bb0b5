#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

// The reader of tab controls (class "TabControl"): the header row's place, size and zoom, and
// the tabs, each a header and a container panel built from its own node tree.
//
// - `applyOptions` sets the control's own fields and inserts the tabs in order, then selects;
//   the widget options are applied after it by `createNodeFromOptions`.
// - The containers' trees are checked against their readers' tables with the table itself.
class TabControlReader : public ax::Object, public axstudio::NodeReaderProtocol
{
public:
    static TabControlReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

protected:
    TabControlReader() = default;
};
