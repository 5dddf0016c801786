// The texts of the analysis window's cursor table: each channel at cursor A
// and B, the change between them, its rate and the statistics from A to B,
// every number to the precision the channel carries and with its unit. The
// glide ratio's statistics from A to B end with the glide ratio of A..B
// itself (rangeGlideRatio()), not the mean of the rolling ones.
#pragma once

#include "ShownChannel.h"

#include <array>
#include <optional>

namespace vantrel {

enum CursorColumn {
    ChannelColumn, AtAColumn, AtBColumn, DifferenceColumn, RateColumn, MinimumColumn, MaximumColumn, MeanColumn,
    CursorColumnCount
};

using CursorRow = std::array<QString, CursorColumnCount>;

// Empty cells where a cursor they need is not set.
CursorRow cursorRow(const FlightChannels& channels, const ShownChannel& channel, std::optional<std::int32_t> a,
                    std::optional<std::int32_t> b);

} // namespace vantrel
