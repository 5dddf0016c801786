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

inline constexpr char ValidSettings[] = "[ComPort1]\nPort=COM2\nBaudRate=38400\nStopBits=1\n"
                                        "DataBits=8\nParity=None\nFlowControl=None\n";

class WindowFixture {
public:
    WindowFixture() { qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit()); }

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

    // The window talks through a scripted link instead of the port.
    ScriptedLink& useScriptedLink()
    {
        window->useLink(link, context);
        return link;
    }

    QTemporaryDir configHome;
    RecordingSink messages;
    VirtualClock clock;
    ScriptedLink link{clock};
    VirtualContext context{clock};
    QStringList dialogTitles;
    std::function<int(QDialog&)> answerDialog;
    std::function<bool(QPrinter&)> choosePrinter;
    std::unique_ptr<TForm1> window;
};

} // namespace vantrel::test
