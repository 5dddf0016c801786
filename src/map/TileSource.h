// The tiles of a map as a view asks for them: from an MBTiles file first,
// then from the URL template: a folder (file://) read at once, or a server
// over HTTP(S) through a disk cache, as a public tile server's usage policy
// asks: a User-Agent naming Vantrel, at most two requests to a host at a
// time, only the tiles asked for, kept at least seven days, never a request
// that bypasses the server's cache.
#pragma once

#include "MapSettings.h"
#include "TileMath.h"

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class QNetworkAccessManager;
class QNetworkDiskCache;
class QNetworkReply;

namespace vantrel {

class MbTiles;

inline constexpr int MaxRequestsPerHost = 2;
inline constexpr qint64 ShortestTileKeepSeconds = 7 * 24 * 3600;

using UtcClock = std::function<QDateTime()>;

class TileSource : public QObject {
    Q_OBJECT

public:
    // Throws VantrelError when the MBTiles file cannot be opened. The cache
    // folder defaults to tileCacheFolder(); the clock dates the cache.
    explicit TileSource(const MapSettings& settings, QObject* parent = nullptr, QString cacheFolder = tileCacheFolder(),
                        UtcClock clock = [] { return QDateTime::currentDateTimeUtc(); });
    ~TileSource() override;

    bool showsMap() const { return settings_.showsMap(); }
    // The attribution of every source in use, joined; empty without a map.
    QString attribution() const;

    // The tile when it is at hand; otherwise a null image, and a tile from a
    // server is asked for: tileArrived() or tileMissing() follows.
    QImage tile(const TileKey& key);
    // Forgets the tiles asked for that are not among these and not yet on
    // their way, so a moved view fetches only what it shows.
    void keepOnly(const QSet<TileKey>& wanted);
    // Tiles asked for and not yet arrived or missing.
    bool busy() const { return !queue_.empty() || inFlight_ > 0; }

signals:
    void tileArrived(const vantrel::TileKey& key);
    void tileMissing(const vantrel::TileKey& key);

private:
    QString urlOf(const TileKey& key) const;
    QImage fromDiskCache(const QString& url, bool freshOnly) const;
    void startRequests();
    // The tile of an answer, kept in the disk cache until the server's
    // time, at least ShortestTileKeepSeconds; null for none.
    QImage keep(QNetworkReply& reply);
    void finished(QNetworkReply* reply, const TileKey& key);
    void remember(const TileKey& key, const QImage& image);

    MapSettings settings_;
    UtcClock clock_;
    std::unique_ptr<MbTiles> mbtiles_;
    QNetworkAccessManager* network_ = nullptr;
    QNetworkDiskCache* diskCache_ = nullptr;
    QCache<TileKey, QImage> memory_;
    std::deque<TileKey> queue_;
    QSet<TileKey> asked_;   // queued or in flight
    std::map<TileKey, QDateTime> missingSince_; // tried lately without a tile
    int inFlight_ = 0;
};

inline size_t qHash(const TileKey& key, size_t seed = 0) noexcept
{
    return ::qHash(std::hash<TileKey>{}(key), seed);
}

} // namespace vantrel
