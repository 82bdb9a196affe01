#include "applications/view/AppIconCache.hpp"

#include "platform/BoundedFile.hpp"
#include "platform/PropertyList.hpp"
#include "ui/BackgroundWork.hpp"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

namespace quillmere {
namespace {

// Twice the largest tile (40) at 2x, so no tile is drawn from too few pixels.
constexpr int kIconSide = 160;

// Far above any icon file seen (a 1024-point icon set takes a few megabytes).
constexpr size_t kIconFileMaxBytes = 32u << 20;

// The bytes of an icon file, read as every file shown is: a FIFO or device in its place (which
// anyone who can write an application's folder may put there) is never waited on, and a huge
// file is refused. Empty when it cannot be read so.
QByteArray iconFileBytes(const QString& path) {
    const auto bytes = platform::readBoundedFile(path.toStdString(), kIconFileMaxBytes);
    if (!bytes) return {};
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

} // namespace

AppIconCache::AppIconCache(QObject* parent) : QObject(parent) {}

IconTile::Kind AppIconCache::tile(const InstalledApp& app) {
    const bool exported = app.iconPath.has_value();
    const QString key = QString::fromStdString(exported ? *app.iconPath : app.path);
    if (const auto found = images_.constFind(key); found != images_.constEnd() && !found->isNull())
        return IconTile::application(*found);
    if (!requested_.contains(key)) {
        requested_.insert(key);
        QPointer<AppIconCache> self(this);
        startBackgroundWork([self, key, exported] {
            QImage image;
            try {
                image = exported ? readIconFile(key, kIconSide) : readIcon(key, kIconSide);
            } catch (...) {
            }
            if (image.isNull()) return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, key, image] {
                    if (!self) return;
                    self->images_.insert(key, image);
                    emit self->iconReady(key);
                },
                Qt::QueuedConnection);
        });
    }
    return IconTile::fileKind(FileKind::applications);
}

QImage AppIconCache::readIcon(const QString& bundlePath, int minimumSide) {
    const platform::PropertyListDictionary info =
        platform::readPropertyListDictionary((bundlePath + "/Contents/Info.plist").toStdString());
    const std::string* iconFile = info.findString("CFBundleIconFile");
    if (!iconFile || iconFile->empty() || iconFile->find('/') != std::string::npos) return {};
    QString name = QString::fromStdString(*iconFile);
    if (QFileInfo(name).suffix().isEmpty()) name += ".icns";
    QBuffer file;
    file.setData(iconFileBytes(bundlePath + "/Contents/Resources/" + name));
    if (file.data().isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, QFileInfo(name).suffix().toLatin1());
    // An icon file holds several sizes; take the first that is large enough, else the largest.
    QImage best;
    for (int index = 0; index < std::max(reader.imageCount(), 1) && index < 64; ++index) {
        if (index > 0 && !reader.jumpToImage(index)) break;
        const QImage image = reader.read();
        if (image.isNull()) continue;
        if (best.isNull() || image.width() > best.width()) best = image;
        if (best.width() >= minimumSide) break;
    }
    return best;
}

QImage AppIconCache::readIconFile(const QString& path, int side) {
    QBuffer file;
    file.setData(iconFileBytes(path));
    if (file.data().isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, QFileInfo(path).suffix().toLatin1());
    // A vector image has no pixels of its own: it is drawn at the size asked for; an oversized
    // picture is decoded no larger than a tile needs.
    const QSize size = reader.size();
    if (reader.format() == "svg" || reader.format() == "svgz" || size.width() > 4 * side ||
        size.height() > 4 * side)
        reader.setScaledSize(QSize(side, side));
    return reader.read();
}

} // namespace quillmere
