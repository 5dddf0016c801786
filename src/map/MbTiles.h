// An MBTiles 1.3 file read over Qt SQL: tiles by zoom, column and row, its
// rows counted from the south, and the attribution of its metadata.
#pragma once

#include "TileMath.h"

#include <QByteArray>
#include <QString>

namespace vantrel {

class MbTiles {
public:
    // Opens the file read-only. Throws VantrelError naming the file when it
    // is missing or not an MBTiles file.
    explicit MbTiles(const QString& path);
    ~MbTiles();
    MbTiles(const MbTiles&) = delete;
    MbTiles& operator=(const MbTiles&) = delete;

    // The tile's bytes (PNG or JPEG); empty when the file has none.
    QByteArray tile(const TileKey& key) const;
    // The metadata's attribution; empty when it has none.
    const QString& attribution() const { return attribution_; }

private:
    // Empty when opened, else why not.
    QString open(const QString& path);

    QString connection_;
    QString attribution_;
};

} // namespace vantrel
