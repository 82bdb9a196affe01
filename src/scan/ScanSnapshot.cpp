/*
 * Stores a scanned tree on disk and reads it back. encode prunes the tree and writes its nodes as
 * fixed-layout little-endian records in pre-order, each naming its parent's earlier index, behind
 * a header of magic, version, volume texts, scan time and record count. decode runs the whole
 * input through check before buildTree turns the records back into nodes, bottom-up. save writes a
 * hidden temporary file that is synced and renamed over the target, and load reads only a regular
 * file within kMaxFileBytes.
 */
#include "scan/ScanSnapshot.hpp"

#include "base/PathText.hpp"
#include "base/Unicode.hpp"
#include "platform/Fd.hpp"
#include "platform/HostSystem.hpp"
#include "platform/WriteAll.hpp"
#include "scan/SmallItemFolding.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::ScanSnapshotStore {
namespace {

constexpr uint8_t kMagic[4] = {'Q', 'L', 'M', 'R'};
// The parent index of the root record; no other record may carry it.
constexpr uint32_t kNoParent = 0xFFFFFFFF;
// A record without date or name: parent, flags, size, three counts, shared bytes, name length.
constexpr size_t kMinRecordBytes = 37;

// Bits of a record's flag byte. kHasDate also decides whether eight date bytes follow.
enum Flag : uint8_t {
    kDirectory = 1,
    kSymbolicLink = 2,
    kSharedElsewhere = 4,
    kCloudOnly = 8,
    kHasDate = 16,
    kAggregate = 32,
};

// ---- writing ----

class Writer {
public:
    void bytes(std::span<const uint8_t> data) { out_.insert(out_.end(), data.begin(), data.end()); }
    void u8(uint8_t value) { out_.push_back(value); }
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    void u32(uint32_t value) { little(value); }
    // Signed and double values go through their unsigned bit patterns, so -1 is written as four
    // 0xFF bytes.
    void i32(int32_t value) { little(static_cast<uint32_t>(value)); }
    void i64(int64_t value) { little(static_cast<uint64_t>(value)); }
    void f64(double value) { little(std::bit_cast<uint64_t>(value)); }
    // False when the text's length does not fit its 32-bit prefix.
    bool text(std::string_view value) {
        // The length prefix is 32 bits, so a longer text fails the whole encode rather than being
        // cut short.
        if (value.size() > UINT32_MAX) return false;
        u32(static_cast<uint32_t>(value.size()));
        out_.insert(out_.end(), value.begin(), value.end());
        return true;
    }
    size_t size() const { return out_.size(); }
    std::vector<uint8_t>& buffer() { return out_; }

private:
    template <typename T> void little(T value) {
        for (size_t i = 0; i < sizeof(T); ++i)
            out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    std::vector<uint8_t> out_;
};

// Counts are stored in 32 bits: 3,000,000,000 is stored as 2,147,483,647, and anything below
// INT32_MIN as INT32_MIN.
int32_t saturated32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The field order here is the layout readRecord expects, so changing one means changing the other
// and kVersion.
bool writeRecord(Writer& out, uint32_t parentIndex, const FileNode& node, std::string_view name) {
    const NodeFields f = node.fields();
    uint8_t flags = 0;
    if (f.isDirectory) flags |= kDirectory;
    if (f.isSymbolicLink) flags |= kSymbolicLink;
    if (f.isSharedElsewhere) flags |= kSharedElsewhere;
    if (f.isCloudOnly) flags |= kCloudOnly;
    if (f.modificationDate) flags |= kHasDate;
    if (f.isAggregate) flags |= kAggregate;
    out.u32(parentIndex);
    out.u8(flags);
    out.i64(f.allocatedSize);
    out.i32(saturated32(f.cloudOnlyCount));
    out.i32(saturated32(f.folderCount));
    out.i32(saturated32(f.fileCount));
    out.i64(f.sharedBytesTotal);
    // The eight date bytes are present only when kHasDate is set, so records vary in length and
    // can only be read in sequence.
    if (f.modificationDate) out.f64(*f.modificationDate);
    return out.text(name);
}

// The records of the tree in pre-order; nothing when one cannot be stored.
std::optional<uint32_t> writeRecords(Writer& out, const FileNode& root) {
    struct Pending {
        const FileNode* node;
        uint32_t parentIndex;
    };
    // The root's record carries its path, which is what the reader rebuilds every path from.
    const std::string rootPath = fileURLPath(root.path());
    // A root path that could not be read back (relative, holding a NUL, or with "." or "..") fails
    // the whole encode.
    if (!isStorableRootPath(rootPath) || !writeRecord(out, kNoParent, root, rootPath)) return std::nullopt;
    uint32_t written = 1;
    std::vector<Pending> pending;
    const auto pushChildren = [&](const FileNode& node, uint32_t index) {
        const std::span<const FileNode> children = node.children();
        // Children go onto the stack last-first, so they are popped, and written, in their own
        // order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back({&*it, index});
    };
    pushChildren(root, 0);
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        // Fails on a name that buildTree could not rebuild a path from, or when one more record
        // would reach kMaxNodeCount.
        if (written >= kMaxNodeCount || !isStorableName(next.node->name())) return std::nullopt;
        if (!writeRecord(out, next.parentIndex, *next.node, next.node->name())) return std::nullopt;
        // Indices are given out as records are written, so a parent's index is always smaller than
        // its child's. For a root with children A and B, where A has a child C: root is 0, A is 1,
        // C is 2 and B is 3.
        pushChildren(*next.node, written++);
    }
    return written;
}

// ---- reading ----

class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    // position_ never passes data_.size(), since every read checks remaining() first.
    size_t remaining() const { return data_.size() - position_; }

    bool u8(uint8_t& value) {
        if (remaining() < 1) return false;
        value = data_[position_++];
        return true;
    }
    bool u32(uint32_t& value) { return little(value); }
    bool i32(int32_t& value) {
        uint32_t raw = 0;
        if (!little(raw)) return false;
        value = static_cast<int32_t>(raw);
        return true;
    }
    bool i64(int64_t& value) {
        uint64_t raw = 0;
        if (!little(raw)) return false;
        value = static_cast<int64_t>(raw);
        return true;
    }
    bool f64(double& value) {
        uint64_t raw = 0;
        if (!little(raw)) return false;
        value = std::bit_cast<double>(raw);
        return true;
    }
    // The raw bytes of a length-prefixed text, still undecoded.
    bool text(std::string_view& value) {
        uint32_t length = 0;
        if (!u32(length) || remaining() < length) return false;
        // The view points into the input, so the input must outlive it; RawNode keeps such
        // pointers.
        value = {reinterpret_cast<const char*>(data_.data() + position_), length};
        position_ += length;
        return true;
    }

private:
    template <typename T> bool little(T& value) {
        if (remaining() < sizeof(T)) return false;
        value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(data_[position_ + i]) << (8 * i);
        position_ += sizeof(T);
        return true;
    }
    std::span<const uint8_t> data_;
    size_t position_ = 0;
};

// One record as read, kept compact: a file of millions of records holds them all at once.
struct RawNode {
    uint32_t parent = kNoParent;
    uint32_t nameLength = 0;
    const char* name = nullptr; // undecoded, into the input; checked before it is kept
    int64_t allocatedSize = 0;
    int64_t sharedBytesTotal = 0;
    double date = 0;
    int32_t cloudOnlyCount = 0;
    int32_t folderCount = 0;
    int32_t fileCount = 0;
    uint8_t flags = 0;

    std::string_view rawName() const { return {name, nameLength}; }
    NodeFields fields() const {
        return NodeFields{.isDirectory = bool(flags & kDirectory),
                          .isSymbolicLink = bool(flags & kSymbolicLink),
                          .allocatedSize = allocatedSize,
                          .isSharedElsewhere = bool(flags & kSharedElsewhere),
                          .isCloudOnly = bool(flags & kCloudOnly),
                          .cloudOnlyCount = cloudOnlyCount,
                          .isAggregate = bool(flags & kAggregate),
                          .folderCount = folderCount,
                          .fileCount = fileCount,
                          .sharedBytesTotal = sharedBytesTotal,
                          .modificationDate = (flags & kHasDate) ? std::optional<Date>(date) : std::nullopt};
    }
};

std::optional<RawNode> readRecord(Reader& in, uint32_t index) {
    RawNode raw;
    if (!in.u32(raw.parent)) return std::nullopt;
    // The root must carry kNoParent, and every other record a parent written before it, which
    // buildTree relies on. The int32 view rejects indices of 2^31 and up, kNoParent among them.
    if (index == 0 ? raw.parent != kNoParent : static_cast<int32_t>(raw.parent) < 0 || raw.parent >= index)
        return std::nullopt;
    // Fields are read in writeRecord's order.
    if (!in.u8(raw.flags) || !in.i64(raw.allocatedSize) || !in.i32(raw.cloudOnlyCount) ||
        !in.i32(raw.folderCount) || !in.i32(raw.fileCount) || !in.i64(raw.sharedBytesTotal))
        return std::nullopt;
    if ((raw.flags & kHasDate) && !in.f64(raw.date)) return std::nullopt;
    std::string_view name;
    if (!in.text(name)) return std::nullopt;
    // Invalid bytes only ever become U+FFFD, so these checks on the raw bytes hold for the text.
    if (index == 0 ? !isStorableRootPath(name) : !isStorableName(name)) return std::nullopt;
    // Only a pointer and a length are kept; the name is decoded to UTF-8 when the tree is built.
    raw.name = name.data();
    raw.nameLength = static_cast<uint32_t>(name.size());
    return raw;
}

// Builds the tree bottom-up: every child has a larger index than its parent, so walking the
// records backwards finds each node's children already built. No recursion, whatever the depth.
// Every folder's path is its parent's shared path plus one segment, as in a scanned tree.
FileNode buildTree(const std::vector<RawNode>& raw) {
    const size_t count = raw.size();
    // Children of record p, in file order: childIndex[firstChild[p] .. firstChild[p + 1]).
    std::vector<uint32_t> firstChild(count + 1, 0);
    // A counting sort of records by parent: each parent's number of children is first counted into
    // firstChild[parent + 1].
    for (size_t i = 1; i < count; ++i)
        ++firstChild[raw[i].parent + 1];
    // Prefix sums turn those counts into start offsets. Records 1 and 3 under the root and record
    // 2 under record 1 give counts [0, 2, 1, 0, 0] and offsets [0, 2, 3, 3, 3].
    for (size_t p = 0; p < count; ++p)
        firstChild[p + 1] += firstChild[p];
    std::vector<uint32_t> childIndex(count > 0 ? count - 1 : 0);
    {
        // Holds each parent's next free slot, starting at its offset. In the example, childIndex
        // becomes [1, 3, 2], so the root's children are records 1 and 3, in file order.
        std::vector<uint32_t> filled(firstChild.begin(), firstChild.end() - 1);
        for (size_t i = 1; i < count; ++i)
            childIndex[filled[raw[i].parent]++] = static_cast<uint32_t>(i);
    }
    const auto hasChildren = [&](size_t i) { return firstChild[i + 1] > firstChild[i]; };

    std::vector<FolderPath> paths(count);
    // Only the root and records with children get a path of their own; a leaf is placed under its
    // parent's path.
    for (size_t i = 0; i < count; ++i) {
        if (i == 0)
            paths[0] = FolderPath::root(fileURLPath(repairedUtf8(raw[0].rawName())));
        else if (hasChildren(i))
            paths[i] = paths[raw[i].parent].child(repairedUtf8(raw[i].rawName()));
    }

    std::vector<std::optional<FileNode>> built(count);
    // Runs backwards, so every child, having the larger index, is built before its parent, and its
    // slot is emptied once it has been moved out.
    for (size_t i = count; i-- > 0;) {
        std::vector<FileNode> children;
        children.reserve(firstChild[i + 1] - firstChild[i]);
        for (uint32_t k = firstChild[i]; k < firstChild[i + 1]; ++k) {
            children.push_back(std::move(*built[childIndex[k]]));
            built[childIndex[k]].reset();
        }
        const std::string name = repairedUtf8(raw[i].rawName());
        if (i == 0 || hasChildren(i))
            built[i] = FileNode::at(paths[i], name, raw[i].fields(), std::move(children));
        else
            built[i] = FileNode::under(paths[raw[i].parent], name, raw[i].fields());
        // A path is dropped once its record is built. Its last user is a child, which has a larger
        // index and so came earlier in this loop.
        paths[i] = FolderPath();
    }
    // built[0] exists, since check admits no count below 1.
    return std::move(*built[0]);
}

// The checks of decode and decodeHeader are one, so a header is read only from a file that
// loads whole. The texts are left undecoded, pointing into `bytes`; `records` receives every
// record when the tree is to be built.
struct CheckedHeader {
    std::string_view volumeUUID;
    std::string_view volumeName;
    double scannedAt = 0;
};

std::optional<CheckedHeader> check(std::span<const uint8_t> bytes, std::vector<RawNode>* records) {
    if (bytes.size() < 4 || !std::equal(bytes.begin(), bytes.begin() + 4, kMagic)) return std::nullopt;
    Reader in(bytes.subspan(4));
    uint32_t version = 0;
    if (!in.u32(version) || version != kVersion) return std::nullopt;
    CheckedHeader header;
    uint32_t count = 0;
    if (!in.text(header.volumeUUID) || !in.text(header.volumeName) || !in.f64(header.scannedAt) ||
        !in.u32(count))
        return std::nullopt;
    // Every record takes at least kMinRecordBytes, so a count the data cannot hold is refused
    // before anything is reserved for it.
    if (count < 1 || count > kMaxNodeCount || in.remaining() / kMinRecordBytes < count) return std::nullopt;

    // The count check above bounds this reserve. The smallest record takes 4 + 1 + 8 + 3×4 + 8 + 4
    // = 37 bytes, so 370 bytes after the count admit at most 10 records.
    if (records) records->reserve(count);
    // When records is null nothing is kept, but each record is still parsed to find where the next
    // one starts.
    for (uint32_t i = 0; i < count; ++i) {
        std::optional<RawNode> record = readRecord(in, i);
        if (!record) return std::nullopt;
        if (records) records->push_back(*record);
    }
    return header;
}

// ---- files ----

void syncFolder(const std::string& folder) {
    // An fsync on the folder itself. A failure to open or sync it is ignored, because the file has
    // already been renamed.
    const platform::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) (void)::fsync(fd.get());
}

// The whole of a regular file no larger than `limit`; nothing for anything else. Opening
// never waits (a FIFO has no writer to wait for) and reading stops at the size fstat gave.
std::optional<std::vector<uint8_t>> readRegularFile(const std::string& path, uint64_t limit) {
    const platform::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<uint64_t>(info.st_size) > limit)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t read = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        // A read cut short by a signal is retried from where it stopped.
        if (read < 0 && errno == EINTR) continue;
        // Any other read error gives nothing rather than part of the file.
        if (read < 0) return std::nullopt;
        if (read == 0) break; // the file shrank since fstat
        filled += static_cast<size_t>(read);
    }
    bytes.resize(filled);
    return bytes;
}

// Creates each prefix of the folder in turn with mode 0700: for components a and b, it tries "/a"
// and then "/a/b". mkdir's result is not checked, so folders already there are passed over.
void makeFolders(const std::string& folder) {
    std::string partial;
    for (const std::string& component : pathComponents(folder)) {
        partial += '/';
        partial += component;
        ::mkdir(partial.c_str(), 0700);
    }
}

} // namespace

// XDG_DATA_HOME counts only when it is absolute. "/d" gives "/d/Quillmere", while "d" or no value
// falls back to ".local/share/Quillmere" under home.
std::string folderPath(std::optional<std::string_view> xdgDataHome, std::string_view home) {
    if (xdgDataHome && xdgDataHome->starts_with('/'))
        return appendingPathComponent(*xdgDataHome, "Quillmere");
    return appendingPathComponent(home, ".local/share/Quillmere");
}

// Creates the folder as a side effect, so the returned path can be written to at once.
std::string fileURL(const std::string& folder) {
    makeFolders(folder);
    return appendingPathComponent(folder, kFileName);
}

std::string fileURL() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    return fileURL(folderPath(dataHome ? std::optional<std::string_view>(dataHome) : std::nullopt,
                              platform::homeDirectory()));
}

// A name must be exactly one path segment: non-empty, not "." or "..", and free of "/" and NUL.
bool isStorableName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool isStorableRootPath(std::string_view rootPath) {
    if (!rootPath.starts_with('/') || rootPath.find('\0') != std::string_view::npos) return false;
    // "." and ".." would let the loaded tree name places other than the folder it says.
    for (const std::string& component : pathComponents(rootPath))
        if (component == "." || component == "..") return false;
    return true;
}

FileNode prune(const FileNode& node, int depth) {
    const std::span<const FileNode> children = node.children();
    // A leaf, or a folder with no children, is returned as it is.
    if (children.empty()) return node;
    const FolderPath ownPath = FolderPath::root(fileURLPath(node.path()));
    // At kMaxStoredDepth a folder keeps its own fields and totals but loses its children, which
    // also bounds the recursion below.
    if (depth >= kMaxStoredDepth) return FileNode::at(ownPath, node.name(), node.fields());

    std::vector<FileNode> kept;
    std::vector<FileNode> regular;
    // Children excluded from totals are always kept and never folded; only the others compete for
    // a place.
    for (const FileNode& child : children)
        (child.isExcludedFromTotals() ? kept : regular).push_back(child);
    std::stable_sort(regular.begin(), regular.end(), [](const FileNode& a, const FileNode& b) {
        return a.allocatedSize() > b.allocatedSize();
    });
    // One child past the limit is kept rather than replaced by an aggregate of one item. With a
    // limit of N, N + 1 children are all kept, while N + 2 keep N and fold 2.
    const size_t keptRegular = regular.size() == kKeptRegularChildren + 1
                                   ? regular.size()
                                   : std::min(regular.size(), kKeptRegularChildren);
    kept.insert(kept.end(), regular.begin(), regular.begin() + static_cast<std::ptrdiff_t>(keptRegular));
    if (keptRegular < regular.size()) {
        FileNode::Totals sums{.folderCount = 0};
        for (size_t i = keptRegular; i < regular.size(); ++i)
            sums.add(regular[i]);
        // The aggregate is built from the folded children's summed totals and their count; the
        // folder's own fields are passed on unchanged.
        kept.push_back(makeAggregate(ownPath, static_cast<int64_t>(regular.size() - keptRegular), sums));
    }
    // Each kept child, the aggregate included, is pruned one level deeper.
    for (FileNode& child : kept)
        child = prune(child, depth + 1);
    return FileNode::at(ownPath, node.name(), node.fields(), std::move(kept));
}

std::optional<std::vector<uint8_t>> encode(const ScanSnapshot& snapshot) {
    Writer records;
    // Records go to a buffer of their own first, because the header must carry their count ahead
    // of them.
    const std::optional<uint32_t> count = writeRecords(records, prune(snapshot.root));
    if (!count) return std::nullopt;
    Writer out;
    out.bytes(kMagic);
    out.u32(kVersion);
    if (!out.text(snapshot.volumeUUID) || !out.text(snapshot.volumeName)) return std::nullopt;
    out.f64(snapshot.scannedAt);
    out.u32(*count);
    // The same kMaxFileBytes bounds load, so a file written here is never too large to read back.
    if (out.size() + records.size() > kMaxFileBytes) return std::nullopt;
    out.buffer().reserve(out.size() + records.size());
    out.bytes(records.buffer());
    return std::move(out.buffer());
}

std::optional<ScanSnapshot> decode(std::span<const uint8_t> bytes) {
    std::vector<RawNode> raw;
    // No node is built until every record has passed check.
    const std::optional<CheckedHeader> header = check(bytes, &raw);
    if (!header) return std::nullopt;
    return ScanSnapshot{.root = buildTree(raw),
                        .volumeUUID = repairedUtf8(header->volumeUUID),
                        .volumeName = repairedUtf8(header->volumeName),
                        .scannedAt = header->scannedAt};
}

std::optional<SnapshotHeader> decodeHeader(std::span<const uint8_t> bytes) {
    const std::optional<CheckedHeader> header = check(bytes, nullptr);
    if (!header) return std::nullopt;
    return SnapshotHeader{.volumeUUID = repairedUtf8(header->volumeUUID),
                          .volumeName = repairedUtf8(header->volumeName),
                          .scannedAt = header->scannedAt};
}

std::optional<std::string> volumeUUID(const std::string& path, const platform::MountHost& host) {
    return platform::volumeIdentifier(path, host);
}

bool writeAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    // A bare file name is written in the current folder.
    const std::string folder =
        path.find('/') == std::string::npos ? std::string(".") : deletingLastPathComponent(path);
    std::string hiddenName(".");
    hiddenName.append(lastPathComponent(path)).append(".XXXXXX");
    // The temporary file lies in the target's folder, so rename stays within one file system and
    // replaces the target in one step; mkostemp fills in the six X's.
    std::string temporary = appendingPathComponent(folder, hiddenName);
    const int made = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (made < 0) return false;
    platform::Fd fd(made);
    const bool written =
        platform::writeAll(fd.get(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()}) &&
        ::fsync(fd.get()) == 0;
    // A failed close can mean the data never reached the disk, so it is looked at.
    const bool closed = ::close(fd.release()) == 0;
    // On any failure the temporary file is removed and whatever was at `path` is left as it was.
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk only with its folder.
    syncFolder(folder);
    return true;
}

bool save(const ScanSnapshot& snapshot, const std::string& path) {
    const std::optional<std::vector<uint8_t>> bytes = encode(snapshot);
    // A tree that cannot be encoded writes nothing.
    return bytes && writeAtomically(path, *bytes);
}

std::optional<ScanSnapshot> load(const std::string& path) {
    const std::optional<std::vector<uint8_t>> bytes = readRegularFile(path, kMaxFileBytes);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}

std::optional<SnapshotHeader> loadHeader(const std::string& path) {
    const std::optional<std::vector<uint8_t>> bytes = readRegularFile(path, kMaxFileBytes);
    if (!bytes) return std::nullopt;
    return decodeHeader(*bytes);
}

} // namespace quillmere::ScanSnapshotStore
