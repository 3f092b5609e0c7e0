#pragma once

#include <QChar>
#include <QString>
#include <array>

struct AppState;

// Sorts files into pictures, media and text by their extension alone. The
// three fixed tables hold upper-case extensions without their dot.
class FileTypeCatalogue
{
public:
    static constexpr int Slots = 71;
    using ExtensionTable = std::array<QString, Slots>;

    explicit FileTypeCatalogue(AppState &state);

    // Fills the tables and resets the file kind; run once while the main window is made.
    void buildTables();
    // ext is an upper-case extension with its dot (".JPG"); sets AppState::fileKind.
    void classifyExtension(const QString &ext);
    // A full path or a bare name; classifies it by its extension.
    void classifyFile(const QString &path);

    // The text from the last dot to the end, unless a path delimiter or a drive
    // colon follows that dot; empty otherwise.
    static QString extensionOf(const QString &path, QChar delimiter);

    ExtensionTable pictureExtensions;
    ExtensionTable mediaExtensions;
    ExtensionTable textExtensions;
    int lastPicture = -1;
    int lastMedia = -1;
    int lastText = -1;

private:
    AppState &m_state;
};
