#include "ui/FileViewer.hpp"

#include "platform/Bounded.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <algorithm>
#include <sys/stat.h>

namespace quillmere::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kObject = QStringLiteral("/org/freedesktop/FileManager1");
const QString kInterface = QStringLiteral("org.freedesktop.FileManager1");

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

FileViewer::FileViewer(QDBusConnection bus, FolderOpener openFolder, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), openFolder_(std::move(openFolder)) {}

FileViewer* FileViewer::system(QObject* parent) {
    return new FileViewer(
        QDBusConnection::sessionBus(),
        [](const QString& directory) { QDesktopServices::openUrl(QUrl::fromLocalFile(directory)); }, parent);
}

QString FileViewer::itemUri(const std::string& path) {
    // Byte by byte: Qt's own encoder takes text, and a name need not be valid UTF-8.
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString uri = QStringLiteral("file://");
    for (const unsigned char byte : path) {
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                           byte == '~' || byte == '/';
        if (plain) {
            uri += QChar(byte);
        } else {
            uri += QChar('%');
            uri += QChar(kHex[byte >> 4]);
            uri += QChar(kHex[byte & 0xF]);
        }
    }
    return uri;
}

void FileViewer::reveal(const std::string& path) {
    reveal(std::vector<std::string>{path});
}

void FileViewer::reveal(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    if (!bus_.isConnected()) {
        openParentFolders(paths);
        return;
    }
    QStringList uris;
    for (const std::string& path : paths)
        uris << itemUri(path);
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kObject, kInterface, QStringLiteral("ShowItems"));
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, paths] {
        watcher->deleteLater();
        if (watcher->isError()) return openParentFolders(paths);
        emit revealFinished(true);
    });
}

void FileViewer::openParentFolders(const std::vector<std::string>& paths) {
    std::vector<std::string> parents;
    for (const std::string& path : paths)
        if (std::string parent = parentOf(path);
            !parent.empty() && std::find(parents.begin(), parents.end(), parent) == parents.end())
            parents.push_back(std::move(parent));
    // Whether each folder is there is asked off the main thread, and each only for as long as
    // a disk is given to answer: a folder on a disk that stopped answering is not opened, now
    // or whenever the disk answers again, long after the user asked.
    std::function<std::vector<std::string>()> existing = [parents] {
        std::vector<std::string> folders;
        for (const std::string& parent : parents) {
            const std::optional<bool> isFolder = callWithin<bool>(kFileSystemAnswerLimit, [parent] {
                struct stat info {};
                return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            });
            // One wait is the most a request gives: the other folders most likely lie on the
            // same silent disk.
            if (!isFolder) break;
            if (*isFolder) folders.push_back(parent);
        }
        return folders;
    };
    background_.run<std::vector<std::string>>(
        this, std::move(existing), [this](std::vector<std::string> folders) {
            if (openFolder_)
                for (const std::string& folder : folders)
                    openFolder_(QFile::decodeName(QByteArray::fromStdString(folder)));
            emit revealFinished(false);
        });
}

} // namespace quillmere::platform
