/*
 * Holds three extension tables, filled by buildTables(), and classifies a path by checking them in
 * the order picture, media, text. The result is written into the shared AppState's fileKind.
 * Before buildTables() runs, every last index is -1, so nothing matches and each file is classed
 * as Other.
 */
#include "data/FileTypeCatalogue.h"

#include "data/AppState.h"

#include <initializer_list>

namespace {

// Clears every slot, then copies the entries in order and returns the index of the last one, so
// three entries give 2 and none gives -1.
int fill(FileTypeCatalogue::ExtensionTable &table, std::initializer_list<const char *> entries)
{
    table.fill(QString());
    int i = 0;
    for (const char *e : entries)
        table[i++] = QString::fromLatin1(e);
    return i - 1;
}

bool matches(const FileTypeCatalogue::ExtensionTable &table, int last, const QString &ext)
{
    for (int i = 0; i <= last; ++i) {
        // The length check and the dot test together compare ".JPG" with the stored "JPG"; a bare
        // "JPG" without its dot never matches.
        if (ext.size() == table[i].size() + 1 && ext.startsWith(QLatin1Char('.')) && ext.mid(1) == table[i])
            return true;
    }
    return false;
}

} // namespace

FileTypeCatalogue::FileTypeCatalogue(AppState &state)
    : m_state(state)
{ }

void FileTypeCatalogue::buildTables()
{
    lastPicture = fill(pictureExtensions,
        { "JPG", "JPE", "JPEG", "JP2", "TIFF", "TIF", "J2K", "BMP", "ICO", "TGA", "PNG", "PSD", "GIF", "WMF",
            "HDP", "JXR", "WDP", "ICNS" });
    lastMedia = fill(mediaExtensions, { "WAV", "WMA", "MP3", "AVI", "WMV", "MP4", "MOV", "M4V" });
    lastText = fill(textExtensions,
        { "TXT", "RTF", "INI", "LOG", "BAT", "BAK", "DOS", "SYS", "WRI", "LST", "URL", "MSG", "WPS", "DOC",
            "WDB", "HTM", "HTML", "SHTM", "SHTML", "ASP", "PHP", "PDF", "XML", "EML", "DAT", "CDA", "CSV",
            "DOCX" });
    m_state.fileKind = FileKind::Other;
}

void FileTypeCatalogue::classifyExtension(const QString &ext)
{
    if (matches(pictureExtensions, lastPicture, ext))
        m_state.fileKind = FileKind::Picture;
    else if (matches(mediaExtensions, lastMedia, ext))
        m_state.fileKind = FileKind::Media;
    else if (matches(textExtensions, lastText, ext))
        m_state.fileKind = FileKind::Text;
    else
        m_state.fileKind = FileKind::Other;
}

QString FileTypeCatalogue::extensionOf(const QString &path, QChar delimiter)
{
    // Scanning from the end, a delimiter or drive colon met before any dot means the last name has
    // no extension: "/a.b/file" gives an empty string, and "photo.tar.gz" gives ".gz".
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == QLatin1Char('.'))
            return path.mid(i);
        if (c == delimiter || c == QLatin1Char(':'))
            return QString();
    }
    return QString();
}

void FileTypeCatalogue::classifyFile(const QString &path)
{
    // Unicode upper-casing rather than the locale's: under a Turkish locale
    // "tif" would become "TİF" and no longer be a picture.
    classifyExtension(extensionOf(path, m_state.pathDelimiterChar).toUpper());
}
