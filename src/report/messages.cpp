/*
 * Builds the German texts for the run's messages, one function per situation; each returns a new
 * string and keeps no state. Job names, paths and values are joined in as given, with no escaping
 * beyond the surrounding apostrophes. Lines are parted by CR LF, detail lines start with "> " and
 * often a label such as Quelle or Ziel, and texts that carry a system code end with kErrorCode and
 * the code as FormatErrorCode writes it.
 */
#include "report/messages.h"

#include "base/text.h"
#include "platform/path_style.h"

namespace vormlift::messages {

namespace {
// The two CR LF pairs put an empty line before the code, in every message that reports one.
const char kErrorCode[] = "\r\n\r\nError Code: ";
}

std::string NoJobs() { return "Die JobFile enthält keine Aufgaben."; }

// The caption is put before " /?" to name the call that shows the help: word "/x" with caption
// "Vormlift" ends in "Vormlift /?".
std::string UnknownSwitch(const std::string& word, const std::string& caption) {
    return "Der Parameter '" + word + "' ist unbekannt.\r\nAufruf und Parameter zeigt: " + caption + " /?";
}

std::string JobObjectsMisdefined(const std::string& job) {
    return "Der Job '" + job +
           "' kann nicht ausgeführt werden, da die zu aktualisierenden Dateien fehlerhaft definiert sind.";
}

std::string JobFileNotFound() { return "Die JobFile konnte nicht gefunden werden.\r\nHilfe anzeigen?"; }

// Gives no place in the file; where the parser stopped is not part of this text.
std::string JobFileNotWellFormed() { return "Die JobFile konnte nicht geöffnet werden da sie XML-Fehler enthält."; }

std::string UnknownCondition(const std::string& job) {
    return "Der Job '" + job +
           "' kann nicht ausgeführt werden, da die Bezeichnung der Bedingung nicht zugeordnet werden konnte.";
}

std::string UnknownFailJobValue(const std::string& job) {
    // The attribute name is fixed text, not taken from the job.
    return "Der Job '" + job + "' kann nicht ausgeführt werden, da der Wert des Attributes '" + "failjob" +
           "' nicht zugeordnet werden konnte.";
}

std::string WindowNotFound(const std::string& job, const std::string& windowClass, const std::string& title) {
    std::string text = "Der Job '" + job +
                       "' kann nicht ausgeführt werden, da folgende Anwendung nicht ausfindig gemacht werden konnte:";
    // Class and title each get a detail line only when not empty; with both empty the text ends at
    // its colon.
    if (!windowClass.empty()) text += "\r\n> Klasse: " + windowClass;
    if (!title.empty()) text += "\r\n> Fenster: " + title;
    return text;
}

std::string UnzipFailed(const std::string& job, const std::string& source, const std::string& target) {
    return "Bei der Ausführung des Jobs '" + job + "' konnte die Quelldatei nicht entpackt werden:\r\n> Quelle: " +
           source + "\r\n> Ziel: " + target;
}

// Expected and found digests are placed as given; nothing is compared or formatted here.
std::string SourceDigestDiffers(const std::string& job, const std::string& source, const std::string& expected,
                                const std::string& found) {
    return "Bei der Ausführung des Jobs '" + job +
           "' stimmt die Prüfsumme (SHA-256) folgender Quelldatei nicht mit der erwarteten überein; das Objekt wurde "
           "nicht ausgeführt:\r\n> Quelle: " +
           source + "\r\n> Erwartet: " + expected + "\r\n> Gefunden: " + found;
}

// Unlike SourceDigestDiffers there is no found value; the code of the failure that stopped the
// check stands in its place.
std::string SourceDigestUnchecked(const std::string& job, const std::string& source, const std::string& expected,
                                  std::uint32_t code) {
    return "Bei der Ausführung des Jobs '" + job +
           "' konnte die Prüfsumme (SHA-256) folgender Quelldatei nicht geprüft werden; das Objekt wurde nicht "
           "ausgeführt:\r\n> Quelle: " +
           source + "\r\n> Erwartet: " + expected + kErrorCode + FormatErrorCode(code);
}

std::string ExecuteNotFound(const std::string& job, const std::string& path) {
    return "Nach der Ausführung des Jobs '" + job + "' konnte folgende Datei nicht ausgeführt werden:\r\n> " + path;
}

// The text of ExecuteNotFound plus the code block, so both read alike up to the code.
std::string ExecuteFailed(const std::string& job, const std::string& path, std::uint32_t code) {
    return ExecuteNotFound(job, path) + kErrorCode + FormatErrorCode(code);
}

std::string DeleteFailed(const std::string& job, const std::string& path, std::uint32_t code) {
    return "Bei der Ausführung des Jobs '" + job + "' konnte folgendes Objekt nicht gelöscht werden:\r\n> Quelle: " +
           path + kErrorCode + FormatErrorCode(code);
}

// move picks the verb: true gives verschoben (moved), false kopiert (copied).
std::string TransferFailed(const std::string& job, bool move, const std::string& source, const std::string& target,
                           std::uint32_t code) {
    return "Bei der Ausführung des Jobs '" + job + "' konnte folgendes Objekt nicht " +
           (move ? "verschoben" : "kopiert") + " werden:\r\n> Quelle: " + source + "\r\n> Ziel: " + target +
           kErrorCode + FormatErrorCode(code);
}

// Tells that the changes under the path may be missing after a power loss, then gives the code.
std::string SyncFailed(const std::string& job, const std::string& path, std::uint32_t code) {
    return "Bei der Ausführung des Jobs '" + job +
           "' konnten die Änderungen nicht dauerhaft auf den Datenträger geschrieben werden; nach einem "
           "Stromausfall können sie fehlen:\r\n> Pfad: " +
           path + kErrorCode + FormatErrorCode(code);
}

// States that every file is as before the job; JobRolledBackWithRemarks is the variant for a
// damaged journal or kept files.
std::string JobRolledBack(const std::string& job) {
    return "Der Job '" + job +
           "' wurde nicht vollständig ausgeführt und deshalb zurückgesetzt. Alle Dateien sind wieder so, wie sie "
           "vor dem Job waren.";
}

std::string JobRolledBackWithRemarks(const std::string& job, const std::vector<std::string>& changed, bool damaged) {
    std::string text = "Der Job '" + job + "' wurde nicht vollständig ausgeführt und deshalb zurückgesetzt.";
    // damaged adds that the journal was damaged from some point on and only what it recorded up to
    // there was reset.
    if (damaged) {
        text += " Sein Protokoll war ab einer Stelle beschädigt: Zurückgesetzt wurde, was es bis dahin verzeichnet; "
                "bitte prüfen Sie die Dateien des Jobs.";
    }
    if (!changed.empty()) {
        // A long list would not fit a message box: the log has every path.
        constexpr std::size_t kShown = 10;
        text += " Folgende Dateien wurden seit dem Abbruch verändert und deshalb so belassen:";
        for (std::size_t i = 0; i < changed.size() && i < kShown; ++i) text += "\r\n> " + changed[i];
        // Only the first kShown paths are listed: 13 changed paths show 10 and end in "(und 3
        // weitere)"; exactly 10 show all with no tail line.
        if (changed.size() > kShown) text += "\r\n(und " + std::to_string(changed.size() - kShown) + " weitere)";
    }
    return text;
}

// Its last sentence says the restore is tried again at the next start.
std::string RollbackIncomplete(const std::string& job, const std::string& path) {
    return "Der Job '" + job +
           "' konnte nicht vollständig zurückgesetzt werden. Folgendes Objekt konnte nicht wiederhergestellt "
           "werden:\r\n> " +
           path + "\r\n\r\nBeim nächsten Start wird es erneut versucht.";
}

std::string JournalUnavailable(const std::string& job, const std::string& path, std::uint32_t code) {
    return "Der Job '" + job + "' kann nicht ausgeführt werden, da sein Protokoll nicht angelegt werden konnte:\r\n> " +
           path + kErrorCode + FormatErrorCode(code);
}

// Names three grounds in one sentence, not a regular file of the logged-on user, writable by
// others, or too large, without saying which applied.
std::string JournalRefused(const std::string& path) {
    return "Folgendes Protokoll eines abgebrochenen Jobs wird nicht verwendet und bleibt unverändert, da es keine "
           "gewöhnliche Datei des angemeldeten Benutzers ist, andere es ändern dürfen oder es zu groß ist:\r\n> " +
           path;
}

std::string JournalFolderRefused(const std::string& path) {
    return "Die Protokolle abgebrochener Jobs in folgendem Ordner werden nicht verwendet und bleiben unverändert, da "
           "der Ordner kein Ordner des angemeldeten Benutzers ist oder andere ihn ändern dürfen:\r\n> " +
           path;
}

// Takes no arguments: neither the job file nor the other running instance is named.
std::string JobFileBusy() {
    return "Die JobFile wird bereits von einem anderen Vormlift ausgeführt. Die Aufgaben werden nicht ausgeführt.";
}

// Signed job files.

std::string JobFileSigningRefused(const std::string& jobFile, const std::string& reason) {
    // reason goes on its own detail line after the refusal.
    return "Die JobFile '" + jobFile + "' ist nicht gültig signiert. Die Aufgaben werden nicht ausgeführt:\r\n> " +
           reason;
}

std::string SigningKeyUnreadable(const std::string& keyFile, std::uint32_t code) {
    return "Der Schlüssel '" + keyFile + "' kann nicht gelesen werden." + kErrorCode + FormatErrorCode(code);
}

// Names the one form the key must have: an ECDSA P-256 public key in PEM.
std::string SigningKeyDamaged(const std::string& keyFile) {
    return "Der Schlüssel '" + keyFile + "' ist kein öffentlicher ECDSA-Schlüssel (P-256) im PEM-Format.";
}

// Two grounds in one sentence: others may change the key, or another user owns it.
std::string SigningKeyUnguarded(const std::string& keyFile) {
    return "Der Schlüssel '" + keyFile +
           "' ist nicht geschützt: Andere Benutzer dürfen ihn ändern, oder er gehört einem anderen Benutzer.";
}

std::string SignatureMissing(const std::string& signatureFile) {
    return "Die Signatur '" + signatureFile + "' fehlt.";
}

std::string SignatureEmpty(const std::string& signatureFile) { return "Die Signatur '" + signatureFile + "' ist leer."; }

std::string SignatureUnreadable(const std::string& signatureFile, std::uint32_t code) {
    return "Die Signatur '" + signatureFile + "' kann nicht gelesen werden." + kErrorCode + FormatErrorCode(code);
}

// One text for both a content mismatch and a signature made with another key; it does not tell
// them apart.
std::string SignatureInvalid(const std::string& signatureFile) {
    return "Die Signatur '" + signatureFile +
           "' passt nicht zum Inhalt der JobFile oder wurde nicht mit dem Schlüssel des Programms erstellt.";
}

// Names no file: the check fails for want of the system's cryptography, not because of one.
std::string SignatureUncheckable() {
    return "Die Signatur kann nicht geprüft werden, da die Kryptografie des Systems nicht zur Verfügung steht.";
}

// value is quoted as found, so an empty entry shows as ('').
std::string SequenceDamaged(const std::string& value) {
    return "Der Wert von 'sequence' ('" + value + "') ist keine ganze Zahl ab 0.";
}

std::string SequenceOlder(const std::string& sequence, const std::string& highest) {
    return "Die Sequenz " + sequence + " ist kleiner als die zuletzt mit diesem Schlüssel ausgeführte Sequenz " +
           highest + ".";
}

std::string SequenceStateUnavailable(const std::string& location, std::uint32_t code) {
    return "Die zuletzt ausgeführte Sequenz kann nicht gelesen werden: '" + location + "'." + kErrorCode +
           FormatErrorCode(code);
}

// The text gives one example of each form it names, a date and a UTC time.
std::string ExpiresDamaged(const std::string& value) {
    return "Der Wert von 'expires' ('" + value + "') ist kein Datum (2027-01-31) und keine Zeit (2027-01-31T12:00:00Z).";
}

std::string Expired(const std::string& value) { return "Die JobFile war nur bis " + value + " gültig."; }

std::string DigestMissing(const std::string& job, const std::string& source) {
    return "Das Objekt mit der Quelle '" + source + "' im Job '" + job + "' hat keinen gültigen Wert für 'sha256'.";
}

// The writing counterpart of SequenceStateUnavailable: the run's sequence could not be stored at
// location.
std::string SequenceNotRecorded(const std::string& location, std::uint32_t code) {
    return "Die ausgeführte Sequenz konnte nicht festgehalten werden: '" + location + "'." + kErrorCode +
           FormatErrorCode(code);
}

std::string VersionUnreadable(const std::string& condition, const std::string& path, std::uint32_t code) {
    return "Bei der Verifizierung der Bedingung '" + condition + "' konnte folgendes Objekt nicht ausgelesen werden:\r\n> " +
           path + kErrorCode + FormatErrorCode(code);
}

std::string BlockUnreadable(const std::string& condition, const std::string& block) {
    return "Bei der Verifizierung der Bedingung '" + condition + "' konnte der Block '" + block +
           "' nicht ausgelesen werden.";
}

// UnknownMethod and UnknownOperator differ only in naming the method or the operator.
std::string UnknownMethod(const std::string& condition) {
    return "Bei der Verifizierung der Bedingung '" + condition +
           "' konnte die Bezeichnung der Methode nicht zugeordnet werden.";
}

std::string UnknownOperator(const std::string& condition) {
    return "Bei der Verifizierung der Bedingung '" + condition +
           "' konnte die Bezeichnung des Operators nicht zugeordnet werden.";
}

// The help question's answer.

std::string HelpDocumentNotOpened(const std::string& path) {
    // Linux opens it with xdg-open alone; Windows with whatever is registered for the file type.
    const std::string why = kPathSeparator == '/' ? " (dafür wird xdg-open aus dem Paket xdg-utils gebraucht)" : "";
    // On Windows why is empty and the sentence runs straight to its period; with '/' as separator
    // the xdg-open hint stands in parentheses before it.
    return "Das Hilfedokument konnte nicht geöffnet werden, da kein Programm zum Öffnen gestartet werden konnte" +
           why + ". Es liegt hier:\r\n> " + path;
}

// For when the document could be placed neither in the program directory nor in the temporary
// directory.
std::string HelpDocumentUnavailable() {
    return "Das Hilfedokument konnte nicht angezeigt werden: es ist nicht installiert und konnte weder im "
           "Programmverzeichnis noch im temporären Verzeichnis abgelegt werden.";
}

}  // namespace vormlift::messages
