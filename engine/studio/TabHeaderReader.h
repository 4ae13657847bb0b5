#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

// The reader of one tab header of a tab control: its title, title font and colour, and five
// state images. Reached through the tab control reader only, never by name.
class TabHeaderReader : public ax::Object, public axstudio::NodeReaderProtocol
{
public:
    static TabHeaderReader* getInstance();
    static void destroyInstance();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // The header's own fields; the widget options are left to `createNodeFromOptions`.
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    // A new header with the table and then its widget options; defaults only for no table.
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

protected:
    TabHeaderReader() = default;
};
