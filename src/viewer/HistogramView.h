// How often each value of a channel occurs, over the whole flight or from
// cursor A to B: bars of the records in each bin, the bin width chosen for
// the channel's range and its resolution or typed by the user.
#pragma once

#include "analysis/ShownChannel.h"
#include "analysis/Statistics.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCPBars;
class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace vantrel {

class HistogramView : public QWidget {
    Q_OBJECT

public:
    explicit HistogramView(QWidget* parent = nullptr);

    // The channels must outlive the view or the next call. The channel
    // chosen stays while it has values; the bin width starts from the
    // default again, as the calibration may have changed its scale.
    void setFlight(const FlightChannels& channels);
    void setCursors(std::optional<std::int32_t> a, std::optional<std::int32_t> b);

    QComboBox* channelBox() const { return channelBox_; }
    QLineEdit* widthEdit() const { return widthEdit_; }
    QRadioButton* wholeFlightButton() const { return wholeFlight_; }
    QRadioButton* aToBButton() const { return aToB_; }
    QCustomPlot* plot() const { return plot_; }
    QCPBars* bars() const { return bars_; }
    QLabel* status() const { return status_; }

private:
    std::optional<ShownChannel> chosenChannel() const;
    void chooseChannel();
    void takeTypedWidth();
    void draw();
    // Runs what a slot does; a failure is told in the status line.
    void guarded(const std::function<void()>& action);

    const FlightChannels* channels_ = nullptr;
    std::vector<ShownChannel> offered_; // one per item of the channel box
    std::optional<std::int32_t> cursorA_;
    std::optional<std::int32_t> cursorB_;
    double width_ = 1;

    QComboBox* channelBox_;
    QLineEdit* widthEdit_;
    QRadioButton* wholeFlight_;
    QRadioButton* aToB_;
    QCustomPlot* plot_;
    QCPBars* bars_;
    QLabel* status_;
};

} // namespace vantrel
