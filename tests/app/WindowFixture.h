// A main window in a settings folder of its own, whose message boxes and
// dialogs are answered by the test.
#pragma once

#include "ScriptedLink.h"
#include "app/flugdaten.h"
#include "serial/PortSettings.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel::test {

class RecordingSink : public MessageSink {
public:
    void showMessage(MessageKind kind, const QString& text) override { shown.emplace_back(kind, text); }
    std::vector<std::pair<MessageKind, QString>> shown;
};

// The window's status bar on the virtual clock: the texts show where the
// user sees them, the waits take no real time.
class StatusBarClockContext : public VirtualContext {
public:
    using VirtualContext::VirtualContext;
    void attach(StatusBar& statusBar) { statusBar_ = &statusBar; }

    void showStatus(StatusPanel panel, const QString& text) override
    {
        VirtualContext::showStatus(panel, text);
        statusBar_->showPanelText(static_cast<int>(panel), text);
    }
    QString statusText(StatusPanel panel) const override { return statusBar_->panelText(static_cast<int>(panel)); }
    // The panel shows every count, as the window's own context does.
    void showRecordCount(std::int32_t count) override
    {
        OperationContext::showRecordCount(count);
        if (afterRecordCount)
            afterRecordCount(count);
    }

    // Called once a record's count is shown: the moment the user sees the record.
    std::function<void(std::int32_t count)> afterRecordCount;

private:
    StatusBar* statusBar_ = nullptr;
};

inline constexpr char ValidSettings[] = "[ComPort1]\nPort=COM2\nBaudRate=38400\nStopBits=1\n"
                                        "DataBits=8\nParity=None\nFlowControl=None\n";

// Pages of a PDF file: its "/Type /Page" objects, -1 when it cannot be read.
inline int pdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return int(QString::fromLatin1(file.readAll()).count(QRegularExpression("/Type\\s*/Page(?!s)")));
}

class WindowFixture {
public:
    // The settings and the flight library in folders of the test's own.
    WindowFixture()
    {
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    }

    void writeSettings(const QByteArray& text)
    {
        QFile file(settingsFilePath());
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    QByteArray settingsText() const
    {
        QFile file(settingsFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Creates the window (FormCreate runs now); every dialog it shows gets
    // `dialogResult`.
    TForm1& create(int dialogResult = QDialog::Rejected)
    {
        FormHooks hooks;
        hooks.messages = &messages;
        hooks.runDialog = [this, dialogResult](QDialog& dialog) {
            dialogTitles.append(dialog.windowTitle());
            if (answerDialog)
                return answerDialog(dialog);
            return dialogResult;
        };
        hooks.choosePrinter = [this](QPrinter& printer) { return choosePrinter ? choosePrinter(printer) : false; };
        window = std::make_unique<TForm1>(std::move(hooks));
        return *window;
    }

    // The print dialog is confirmed with a PDF file as the printer.
    void printTo(const QString& pdf)
    {
        choosePrinter = [pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
    }

    // The window talks through a scripted link instead of the port.
    ScriptedLink& useScriptedLink()
    {
        context.attach(*window->StatusBar1);
        window->useLink(link, context);
        return link;
    }

    QTemporaryDir configHome;
    QTemporaryDir dataHome;
    RecordingSink messages;
    VirtualClock clock;
    ScriptedLink link{clock};
    StatusBarClockContext context{clock};
    QStringList dialogTitles;
    std::function<int(QDialog&)> answerDialog;
    std::function<bool(QPrinter&)> choosePrinter;
    std::unique_ptr<TForm1> window;
};

} // namespace vantrel::test
