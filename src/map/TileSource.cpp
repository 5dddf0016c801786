#include "TileSource.h"

#include "MbTiles.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace vantrel {

namespace {

// A tile that came back missing is asked for again only after this many seconds.
constexpr qint64 MissingRetrySeconds = 60;
// memory_ counts its cost in kilobytes, so its total is 256 MiB.
constexpr int MemoryCacheKilobytes = 256 * 1024;

QImage decoded(const QByteArray& bytes)
{
    // Empty bytes give a null image without any attempt to decode.
    return bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
}

// Until when the server lets a tile be kept: max-age, else Expires; at
// least ShortestTileKeepSeconds.
QDateTime keptUntil(const QNetworkReply& reply, const QDateTime& now)
{
    QDateTime until;
    const QRegularExpressionMatch maxAge =
        QRegularExpression(R"(max-age\s*=\s*(\d+))").match(QString::fromLatin1(reply.rawHeader("Cache-Control")));
    // max-age wins over Expires when both are present.
    if (maxAge.hasMatch())
        until = now.addSecs(maxAge.captured(1).toLongLong());
    else
        until = QDateTime::fromString(QString::fromLatin1(reply.rawHeader("Expires")), Qt::RFC2822Date);
    const QDateTime shortest = now.addSecs(ShortestTileKeepSeconds);
    // For example, max-age=3600 gives now plus one hour, which is earlier than now plus seven
    // days, so the result is seven days. An Expires header that cannot be parsed also gives seven
    // days.
    return until.isValid() && until > shortest ? until : shortest;
}

} // namespace

TileSource::TileSource(const MapSettings& settings, QObject* parent, QString cacheFolder, UtcClock clock)
    : QObject(parent), settings_(settings), clock_(std::move(clock)), memory_(MemoryCacheKilobytes)
{
    // If MbTiles cannot open the file it throws, and so does this constructor.
    if (!settings_.mbtiles.isEmpty())
        mbtiles_ = std::make_unique<MbTiles>(settings_.mbtiles);
    // A local template gets neither a network manager nor a disk cache. A null network_ is what
    // tile() later tests to read from a folder.
    if (settings_.tilesFromTemplate() && !QUrl(settings_.tiles).isLocalFile()) {
        // The cache is ours to ask and fill, by our clock: the network
        // manager never consults it on its own.
        network_ = new QNetworkAccessManager(this);
        diskCache_ = new QNetworkDiskCache(this);
        diskCache_->setCacheDirectory(cacheFolder);
        // Megabytes become bytes: the default 500 gives 524288000.
        diskCache_->setMaximumCacheSize(settings_.cacheMegabytes * 1024 * 1024);
    }
}

TileSource::~TileSource() = default;

QString TileSource::attribution() const
{
    QStringList parts;
    if (mbtiles_)
        parts << (mbtiles_->attribution().isEmpty() ? QString("MBTiles") : mbtiles_->attribution());
    if (settings_.tilesFromTemplate())
        parts << templateAttribution(settings_.tiles);
    return parts.join(" · ");
}

QString TileSource::urlOf(const TileKey& key) const
{
    // A copy is taken because replace() changes its string in place. For example,
    // .../{z}/{x}/{y}.png with key z=3, x=4, y=2 gives .../3/4/2.png.
    return QString(settings_.tiles)
        .replace("{z}", QString::number(key.z))
        .replace("{x}", QString::number(key.x))
        .replace("{y}", QString::number(key.y));
}

QImage TileSource::fromDiskCache(const QString& url, bool freshOnly) const
{
    const QNetworkCacheMetaData meta = diskCache_->metaData(QUrl(url));
    // With freshOnly, an entry whose expiration date is before the clock counts as absent.
    if (!meta.isValid() || (freshOnly && meta.expirationDate() < clock_()))
        return {};
    std::unique_ptr<QIODevice> data(diskCache_->data(QUrl(url)));
    // The device returned by data() belongs to the caller; unique_ptr deletes it.
    return data ? decoded(data->readAll()) : QImage();
}

void TileSource::remember(const TileKey& key, const QImage& image)
{
    // memory_ takes ownership of the new QImage. The cost is kilobytes, at least 1: a 256x256
    // ARGB32 tile of 262144 bytes costs 256.
    memory_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

QImage TileSource::tile(const TileKey& key)
{
    if (const QImage* held = memory_.object(key))
        return *held;
    QImage image;
    if (mbtiles_)
        image = decoded(mbtiles_->tile(key));
    // The template is tried only when the MBTiles file gave no tile.
    if (image.isNull() && settings_.tilesFromTemplate()) {
        const QString url = urlOf(key);
        if (!network_)
            image = decoded([&] {
                QFile file(QUrl(url).toLocalFile());
                return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            }());
        else
            image = fromDiskCache(url, true);
        // asked_ keeps a key from being queued twice.
        if (image.isNull() && network_ && !asked_.contains(key)) {
            const auto missing = missingSince_.find(key);
            // Example: a tile missing since 12:00:00 and asked for at 12:00:59 is not requested
            // (59 < 60); at 12:01:00 it is.
            if (missing == missingSince_.end() || missing->second.secsTo(clock_()) >= MissingRetrySeconds) {
                queue_.push_back(key);
                asked_.insert(key);
                startRequests();
            }
        }
    }
    // Null images are not kept, so a later call looks again.
    if (!image.isNull())
        remember(key, image);
    return image;
}

void TileSource::keepOnly(const QSet<TileKey>& wanted)
{
    // Only queued keys are dropped. A request already in flight runs on, and its key stays in
    // asked_ until finished().
    std::erase_if(queue_, [&](const TileKey& key) {
        if (wanted.contains(key))
            return false;
        asked_.remove(key);
        return true;
    });
}

void TileSource::startRequests()
{
    // Each pass starts at most as many requests as free slots; finished() calls this again to fill
    // a freed slot.
    while (inFlight_ < MaxRequestsPerHost && !queue_.empty()) {
        const TileKey key = queue_.front();
        queue_.pop_front();
        const QUrl url(urlOf(key));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, "Vantrel/" VANTREL_VERSION);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        // The 30000 ms transfer timeout makes a stalled reply end with an error, which still
        // reaches finished().
        request.setTransferTimeout(30000);
        // A kept tile past its time is asked about, not fetched again blindly.
        const QNetworkCacheMetaData kept = diskCache_->metaData(url);
        // A kept entry makes the request conditional: its ETag goes into If-None-Match and its
        // Last-Modified into If-Modified-Since, so the server may answer 304.
        if (kept.isValid()) {
            for (const auto& [name, value] : kept.rawHeaders())
                if (name.compare("ETag", Qt::CaseInsensitive) == 0)
                    request.setRawHeader("If-None-Match", value);
            if (kept.lastModified().isValid())
                request.setHeader(QNetworkRequest::IfModifiedSinceHeader, kept.lastModified());
        }
        QNetworkReply* reply = network_->get(request);
        ++inFlight_;
        // The key is captured because the reply does not carry it.
        connect(reply, &QNetworkReply::finished, this, [this, reply, key] { finished(reply, key); });
    }
}

QImage TileSource::keep(QNetworkReply& reply)
{
    const QUrl url = reply.request().url();
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // With no-store the image is still returned but never written to disk.
    const bool storable = !reply.rawHeader("Cache-Control").contains("no-store");
    // A 304 moves the kept entry's expiration forward and reads it back, even though it was stale.
    if (reply.error() == QNetworkReply::NoError && status == 304) {
        QNetworkCacheMetaData meta = diskCache_->metaData(url);
        meta.setExpirationDate(keptUntil(reply, clock_()));
        diskCache_->updateMetaData(meta);
        return fromDiskCache(url.toString(), false);
    }
    // Any other status or error gives a null image; finished() then falls back to a stale entry.
    if (reply.error() != QNetworkReply::NoError || status != 200)
        return {};
    const QByteArray bytes = reply.readAll();
    const QImage image = decoded(bytes);
    if (image.isNull() || !storable)
        return image;
    QNetworkCacheMetaData meta;
    meta.setUrl(url);
    meta.setSaveToDisk(true);
    meta.setExpirationDate(keptUntil(reply, clock_()));
    meta.setLastModified(reply.header(QNetworkRequest::LastModifiedHeader).toDateTime());
    QNetworkCacheMetaData::RawHeaderList headers;
    // Storing the ETag among the raw headers lets startRequests() send it back later.
    for (const QByteArray name : {"ETag", "Content-Type", "Cache-Control"})
        if (reply.hasRawHeader(name))
            headers.append({name, reply.rawHeader(name)});
    meta.setRawHeaders(headers);
    // prepare() may return null, in which case nothing is stored.
    if (QIODevice* device = diskCache_->prepare(meta)) {
        device->write(bytes);
        diskCache_->insert(device);
    }
    return image;
}

void TileSource::finished(QNetworkReply* reply, const TileKey& key)
{
    // deleteLater is used because this runs inside the reply's own finished signal.
    reply->deleteLater();
    --inFlight_;
    // Removing the key from asked_ lets tile() queue it again.
    asked_.remove(key);
    QImage image = keep(*reply);
    if (image.isNull()) // offline or refused: a tile kept beyond its time is better than none
        image = fromDiskCache(reply->request().url().toString(), false);
    if (image.isNull()) {
        // The time of the failure lets tile() hold the key back for MissingRetrySeconds.
        missingSince_[key] = clock_();
        emit tileMissing(key);
    } else {
        missingSince_.erase(key);
        remember(key, image);
        emit tileArrived(key);
    }
    // The slot freed here goes to the next queued key.
    startRequests();
}

} // namespace vantrel
