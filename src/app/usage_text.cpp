/*
 * Builds the help and version texts in two layouts from one set of entries. TerminalTable aligns
 * the typed words in a fixed-width column for a terminal. BoxList puts them on lines of their own
 * with indented descriptions, for a message box in a proportional font. Parameters, ExitCodes and
 * HelpDocumentLines feed both layouts, so a change to an entry shows in both. The version comes
 * from VORMLIFT_VERSION at build time.
 */
#include "app/usage_text.h"

#include <vector>

#include "platform/path_style.h"

#ifndef VORMLIFT_VERSION
// Used only when the build does not define the version.
#define VORMLIFT_VERSION "0.0.0"
#endif

namespace vormlift {

namespace {

// One entry of the usage: what is typed, and its description in short lines that fit both a
// terminal column and a message box.
struct UsageEntry {
    const char* typed;
    std::vector<const char*> description;
};

const std::vector<UsageEntry>& Parameters() {
    // Built once on the first call and shared by both layouts.
    static const std::vector<UsageEntry> parameters = {
        {"/jobfile PFAD",
         {"die JobFile; ohne Angabe Vormlift.xml im", "Programmverzeichnis. Ein Pfad, der mit .\\",
          "(oder ./) beginnt, gilt ab dem", "Programmverzeichnis."}},
        {"/runjob NAME", {"nur die Jobs dieses Namens ausführen."}},
        {"/silent", {"keine Meldungen anzeigen; sie gehen", "weiter auf die Standardfehlerausgabe."}},
        {"/log PFAD", {"ein Protokoll für den Support an diese", "Datei anhängen."}},
        {"/?, /help, -h, --help", {"diese Hilfe"}},
        {"/version, --version", {"Name und Version"}},
    };
    return parameters;
}

const std::vector<UsageEntry>& ExitCodes() {
    // The codes and their meanings must match the values ExitCode returns.
    static const std::vector<UsageEntry> codes = {
        {"0", {"alle gewählten Jobs wurden ausgeführt,", "nichts wurde gemeldet"}},
        {"1", {"mindestens ein Fehler oder eine Warnung", "wurde gemeldet (auch eine fehlende oder", "fehlerhafte JobFile)"}},
        {"2", {"der Benutzer hat abgebrochen"}},
        {"3", {"die Befehlszeile war nicht verwendbar"}},
    };
    return codes;
}

// Where the description of the job file is, and which copy the help question opens.
std::vector<const char*> HelpDocumentLines() {
    // Chosen by the platform's path separator: '/' systems describe the packaged document, and
    // others describe the copy given with the program.
    if (kPathSeparator == '/') {
        return {"Die vollständige Beschreibung der JobFile",
                "steht im Hilfedokument Vormlift.Help.html;",
                "das Debian-Paket legt es unter",
                "/usr/share/doc/vormlift/ ab (siehe auch",
                "\"man vormlift\"). Fehlt die JobFile,",
                "öffnet die Antwort Ja auf die Frage nach",
                "der Hilfe dieses Dokument; ohne Paket eine",
                "Kopie im Programmverzeichnis, nie in einem",
                "Systemordner."};
    }
    return {"Die vollständige Beschreibung der JobFile",
            "steht im Hilfedokument Vormlift.Help.html,",
            "das dem Programm im ZIP-Archiv beiliegt.",
            "Fehlt die JobFile, legt die Antwort Ja auf",
            "die Frage nach der Hilfe es im",
            "Programmverzeichnis ab und öffnet es."};
}

// Proportional fonts align nothing: continuation lines are only set in.
const char kBoxIndent[] = "     ";

std::string Padded(const std::string& text, std::size_t width) {
    // Pads the text to `width`; text as wide or wider gets a single blank, so the description
    // never touches it. Example: "/silent" at width 24 gets 17 blanks.
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text + ' ';
}

// A terminal table: the typed words in a column of `width`, the description beside them.
std::string TerminalTable(const std::vector<UsageEntry>& entries, std::size_t width) {
    std::string text;
    for (const UsageEntry& entry : entries) {
        for (std::size_t i = 0; i < entry.description.size(); ++i) {
            // Continuation lines pad an empty string, so every description line starts at column 2
            // + width. The longest typed entry, "/?, /help, -h, --help", has 21 characters and
            // fits in width 24.
            text += "  " + Padded(i == 0 ? entry.typed : "", width) + entry.description[i] + "\n";
        }
    }
    return text;
}

// A message-box list: the typed words on a line, the description indented below them; a code of
// one character leads its description's first line instead.
std::string BoxList(const std::vector<UsageEntry>& entries) {
    std::string text;
    for (const UsageEntry& entry : entries) {
        // Among these entries only the exit codes are one character long. They lead their first
        // description line, e.g. "2  der Benutzer hat abgebrochen".
        const bool leads = std::string(entry.typed).size() == 1;
        if (!leads) text += std::string(entry.typed) + "\n";
        for (std::size_t i = 0; i < entry.description.size(); ++i) {
            // Every other description line is set in by kBoxIndent, so continuation lines stand
            // apart from the typed words without relying on alignment.
            text += (leads && i == 0 ? std::string(entry.typed) + "  " : std::string(kBoxIndent)) +
                    entry.description[i] + "\n";
        }
    }
    return text;
}

std::string Lines(const std::vector<const char*>& lines) {
    std::string text;
    // Every line, the last one included, ends with LF.
    for (const char* line : lines) text += std::string(line) + "\n";
    return text;
}

}  // namespace

std::string ProgramVersion() { return VORMLIFT_VERSION; }

std::string UsageText(const std::string& caption) {
    // The parameter column is 24 wide. The exit-code column is 3 wide: one digit and two blanks,
    // as in "0  alle gewählten Jobs".
    return "Vormlift " + ProgramVersion() +
           ": wendet Aktualisierungen an, die eine Anwendung nicht\n"
           "selbst anwenden kann.\n"
           "\n"
           "Aufruf: " + caption + " [/jobfile PFAD] [/runjob NAME] [/silent] [/log PFAD]\n"
           "\n" +
           TerminalTable(Parameters(), 24) +
           "\n"
           "Exit-Codes:\n" +
           TerminalTable(ExitCodes(), 3) + "\n" + Lines(HelpDocumentLines());
}

std::string UsageBoxText(const std::string& caption) {
    // The call syntax is split over two lines, the second one set in, so that no box line grows
    // past kUsageBoxLineLength.
    return "Vormlift " + ProgramVersion() +
           "\n"
           "wendet Aktualisierungen an, die eine Anwendung\n"
           "nicht selbst anwenden kann.\n"
           "\n"
           "Aufruf:\n" +
           caption + " [/jobfile PFAD] [/runjob NAME]\n" + kBoxIndent +
           "[/silent] [/log PFAD]\n"
           "\n" +
           BoxList(Parameters()) +
           "\n"
           "Exit-Codes:\n" +
           BoxList(ExitCodes()) + "\n" + Lines(HelpDocumentLines());
}

std::string VersionText() { return "Vormlift " + ProgramVersion() + "\n"; }

}  // namespace vormlift
