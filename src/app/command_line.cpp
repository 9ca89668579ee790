/*
 * Turns the process command line into parameter records. A CCommandLine holds words. They are
 * either split from the whole command-line text after the quoted program path, or taken unchanged
 * as argv words. GetIndicatedParams then groups the words: each word that IsParameterName accepts
 * opens a record, and the words after it form that record's argument. CIndicatedParam uses the
 * same test and the same rule to decide whether its word is a name or an argument.
 */
#include "app/command_line.h"

#include "base/text.h"
#include "platform/case_mapping.h"

namespace vormlift {

bool IsParameterName(const std::string& word, NameRule rule) {
    // Under either rule a name starts with the indicator. Under kKnownNamesOnly it must also equal
    // one of kParameterNames, ignoring case, so "/RunJob" is a name and "/x.xml" is an argument.
    if (word.empty() || word.front() != m_cIndicator) return false;
    if (rule == NameRule::kEveryIndicatedWord) return true;
    for (const char* name : kParameterNames) {
        if (CompareIgnoringCase(word, name) == 0) return true;
    }
    return false;
}

CIndicatedParam::CIndicatedParam(std::string word, NameRule rule) {
    if (IsParameterName(word, rule)) {
        m_strParam = std::move(word);
    } else {
        m_strArgument = std::move(word);
    }
}

CCommandLine::CCommandLine(std::string commandLine, NameRule rule) : m_commandLine(std::move(commandLine)), m_rule(rule) {
    SplitCommandLine();
}

CCommandLine::CCommandLine(const std::vector<std::string>& arguments, NameRule rule) : m_fromWords(true), m_rule(rule) {
    for (const std::string& argument : arguments) m_words.push_back(argument.empty() ? "\"\"" : argument);
}

CCommandLine::~CCommandLine() { m_words.clear(); }

bool CCommandLine::SplitCommandLine() {
    if (m_fromWords) return !m_words.empty();
    std::string text = m_commandLine;
    TrimChar(text, ' ', kTrimBoth);

    // The program path normally comes first, in double quotes: skip to its closing quote.
    // A '"' byte never occurs inside a UTF-8 sequence, so a byte search is exact.
    long quote = -1;
    if (text.size() > 1) {
        const auto found = text.find('"', 1);
        if (found != std::string::npos) quote = static_cast<long>(found);
    }
    m_words.clear();
    // Returns false when the trimmed text ends at the closing quote. It also returns false for an
    // empty text, because quote stays -1 and the size minus one is then -1 too.
    if (quote == static_cast<long>(text.size()) - 1) return false;

    std::string word;
    // Without any quote the scan starts at 0, so the first word is kept as well. Runs of blanks
    // yield no empty words, and double quotes inside a word stay in it.
    for (std::size_t i = static_cast<std::size_t>(quote + 1); i < text.size(); ++i) {
        const bool blank = text[i] == ' ';
        if (!blank) word += text[i];
        // The last character also closes a word, because no blank follows it.
        if ((blank || i + 1 == text.size()) && !word.empty()) {
            m_words.push_back(word);
            word.clear();
        }
    }
    return true;
}

bool CCommandLine::GetIndicatedParams(ParamList* params) const {
    if (params == nullptr || m_words.empty()) return false;

    std::unique_ptr<CIndicatedParam> current;
    // One pass beyond the last word acts as an end mark that flushes the last record. Example: a,
    // /runjob, Job, 1, /silent gives ('', 'a'), ('/runjob', 'Job 1') and ('/silent', '').
    for (std::size_t i = 0; i <= m_words.size(); ++i) {
        const bool endMark = i == m_words.size();
        const std::string word = endMark ? std::string() : m_words[i];
        if (endMark || IsParameterName(word, m_rule)) {
            if (current) params->push_back(std::move(current));
            // No record is made for the end mark itself.
            if (!endMark) current = std::make_unique<CIndicatedParam>(word, m_rule);
        } else if (!current) {
            current = std::make_unique<CIndicatedParam>(word, m_rule);
        } else {
            if (!current->m_strArgument.empty()) current->m_strArgument += ' ';
            current->m_strArgument += word;
        }
    }
    return true;
}

}  // namespace vormlift
