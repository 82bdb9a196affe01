/*
 * Turns PrivilegedNode trees into the helper's JSON text and back. Encoding walks the tree depth
 * first with an explicit stack. It writes each record's head when the record is entered and closes
 * the record after its last child, so only the walked folder's record ends with its hard-linked
 * files. Decoding feeds readPrivilegedRecord's events into RecordBuilder, which keeps one node for
 * each record whose children are still being read and attaches each finished record to the node
 * below it. The built tree is then held to privilegedTreeFault's rules before it is returned.
 */
#include "access/PrivilegedNode.hpp"
#include "access/PrivilegedNodeText.hpp"
#include "access/PrivilegedReplyReader.hpp"

namespace quillmere {
namespace {

void setFields(PrivilegedNode& node, RecordFields&& fields) {
    node.name = std::move(fields.name);
    node.path = std::move(fields.path);
    node.isDirectory = fields.isDirectory;
    node.allocatedSize = fields.allocatedSize;
    node.folderCount = fields.folderCount;
    node.fileCount = fields.fileCount;
    node.modificationDate = fields.modificationDate;
    node.isAggregate = fields.isAggregate;
    node.isSharedElsewhere = fields.isSharedElsewhere;
    node.sharedBytesTotal = fields.sharedBytesTotal;
    node.hardLinks = std::move(fields.hardLinks);
}

} // namespace

// The fields are not used here: a record's keys may come after its children, so its fields are set
// only when endRecord closes it.
std::optional<PrivilegedNodeFault> RecordBuilder::beginChildren(const RecordFields&) {
    open_.emplace_back();
    return std::nullopt;
}

// A record with children takes the node beginChildren opened, which has collected its children.
// Example: a root with one leaf child. beginChildren opens R; the leaf, having no children, is
// built fresh and pushed onto R's children; the root then takes R and, with open_ empty, becomes
// result_.
std::optional<PrivilegedNodeFault> RecordBuilder::endRecord(RecordFields&& record, bool hadChildren) {
    PrivilegedNode node;
    if (hadChildren) {
        node = std::move(open_.back());
        open_.pop_back();
    }
    setFields(node, std::move(record));
    if (open_.empty()) {
        result_ = std::move(node);
    } else {
        open_.back().children.push_back(std::move(node));
    }
    return std::nullopt;
}

std::string encodePrivilegedNode(const PrivilegedNode& node) {
    std::string out;
    const auto head = [&](const PrivilegedNode& record) {
        appendRecordHead(out,
                         RecordHead{record.name, record.path, record.isDirectory, record.allocatedSize,
                                    record.folderCount, record.fileCount, record.modificationDate,
                                    record.isAggregate, record.isSharedElsewhere, record.sharedBytesTotal});
    };
    struct Visit {
        const PrivilegedNode* node;
        std::size_t next = 0;
    };
    std::vector<Visit> stack{{&node}};
    head(node);
    while (!stack.empty()) {
        Visit& visit = stack.back();
        if (visit.next == visit.node->children.size()) {
            // Only the root puts hardLinks on the wire; no other node's list is written.
            if (stack.size() == 1)
                appendWalkedFolderEnd(out, visit.node->hardLinks);
            else
                out += kRecordEnd;
            stack.pop_back();
            continue;
        }
        const PrivilegedNode& child = visit.node->children[visit.next];
        if (visit.next++ > 0) out += ',';
        head(child);
        stack.push_back({&child});
    }
    return out;
}

std::expected<PrivilegedNode, PrivilegedNodeFault> decodePrivilegedNode(std::string_view bytes,
                                                                        std::string_view askedPath) {
    WholeReplySource source(bytes);
    RecordBuilder builder;
    if (const auto fault = readPrivilegedRecord(source, builder)) return std::unexpected(*fault);
    if (!builder.result()) return std::unexpected(PrivilegedNodeFault::malformedJSON);
    if (const auto fault = privilegedTreeFault(*builder.result(), askedPath)) return std::unexpected(*fault);
    return std::move(*builder.result());
}

} // namespace quillmere
