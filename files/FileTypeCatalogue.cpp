/*
 * Sorts a file into picture, media or text by its extension, setting at most one of three flags in
 * the application state. BuildFileTypeTables must run first: it fills the three extension tables
 * and their last-index counts, which matches reads. ClassifyFile extracts the extension,
 * upper-cases it and hands it to ClassifyExtension, which clears all three flags before setting
 * one.
 */
#include "files/FileTypeCatalogue.h"

#include "data/AppState.h"

#include <initializer_list>

namespace {

int fill(FileTypeCatalogue::ExtensionTable &table, std::initializer_list<const char *> entries)
{
    table.fill(QString());
    int i = 0;
    for (const char *e : entries)
        table[i++] = QString::fromLatin1(e);
    // Returns the index of the last entry filled, such as 7 for the eight media extensions; the
    // slots past it stay empty.
    return i - 1;
}

bool matches(const FileTypeCatalogue::ExtensionTable &table, int last, const QString &ext)
{
    for (int i = 0; i <= last; ++i) {
        // ext carries its dot and the table entries do not. So ".TIF" matches "TIF": its size 4
        // equals 3 + 1, and the text after the dot is equal.
        if (ext.size() == table[i].size() + 1 && ext.startsWith(QLatin1Char('.')) && ext.mid(1) == table[i])
            return true;
    }
    return false;
}

} // namespace

FileTypeCatalogue::FileTypeCatalogue(AppState &state)
    : m_state(state)
{ }

void FileTypeCatalogue::BuildFileTypeTables()
{
    LASTPICTURE = fill(EXT_PICT_ARR,
        { "JPG", "JPE", "JPEG", "JP2", "TIFF", "TIF", "J2K", "BMP", "ICO", "TGA", "PNG", "PSD", "GIF", "WMF",
            "HDP", "JXR", "WDP", "ICNS" });
    LASTMEDIA = fill(EXT_MULT_ARR, { "WAV", "WMA", "MP3", "AVI", "WMV", "MP4", "MOV", "M4V" });
    LASTTEXT = fill(EXT_TEXT_ARR,
        { "TXT", "RTF", "INI", "LOG", "BAT", "BAK", "DOS", "SYS", "WRI", "LST", "URL", "MSG", "WPS", "DOC",
            "WDB", "HTM", "HTML", "SHTM", "SHTML", "ASP", "PHP", "PDF", "XML", "EML", "DAT", "CDA", "CSV",
            "DOCX" });
    m_state.isImageFile = false;
    m_state.isMediaFile = false;
    m_state.isTextFile = false;
}

void FileTypeCatalogue::ClassifyExtension(const QString &ext)
{
    m_state.isImageFile = false;
    m_state.isMediaFile = false;
    m_state.isTextFile = false;
    if (matches(EXT_PICT_ARR, LASTPICTURE, ext))
        m_state.isImageFile = true;
    else if (matches(EXT_MULT_ARR, LASTMEDIA, ext))
        m_state.isMediaFile = true;
    else if (matches(EXT_TEXT_ARR, LASTTEXT, ext))
        m_state.isTextFile = true;
}

QString FileTypeCatalogue::extensionOf(const QString &path, QChar delimiter)
{
    // Scanning back, a dot found before any delimiter or colon starts the extension. With
    // delimiter '\', "C:\d\a.tar.gz" gives ".gz", while "C:\d.x\file" stops at the delimiter and
    // gives an empty extension.
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == QLatin1Char('.'))
            return path.mid(i);
        if (c == delimiter || c == QLatin1Char(':'))
            return QString();
    }
    return QString();
}

void FileTypeCatalogue::ClassifyFile(const QString &path)
{
    // Unicode upper-casing rather than the locale's: under a Turkish locale
    // "tif" would become "TİF" and no longer be a picture.
    ClassifyExtension(extensionOf(path, m_state.pathDelimiterChar).toUpper());
}
