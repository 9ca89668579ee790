#include "app/command_line.h"

#include "base/text.h"

namespace vormlift {

bool IsParameterName(const std::string& word, char pathSeparator) {
    if (word.empty() || word.front() != m_cIndicator) return false;
    return pathSeparator != '/' || word.find('/', 1) == std::string::npos;
}

CIndicatedParam::CIndicatedParam(std::string word, char pathSeparator) {
    if (IsParameterName(word, pathSeparator)) {
        m_strParam = std::move(word);
    } else {
        m_strArgument = std::move(word);
    }
}

CCommandLine::CCommandLine(std::string commandLine, char pathSeparator)
    : m_commandLine(std::move(commandLine)), m_pathSeparator(pathSeparator) {
    SplitCommandLine();
}

CCommandLine::~CCommandLine() { m_words.clear(); }

bool CCommandLine::SplitCommandLine() {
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
    if (quote == static_cast<long>(text.size()) - 1) return false;

    std::string word;
    for (std::size_t i = static_cast<std::size_t>(quote + 1); i < text.size(); ++i) {
        const bool blank = text[i] == ' ';
        if (!blank) word += text[i];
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
    const auto startsParam = [&](const std::string& word) {
        return word.empty() || IsParameterName(word, m_pathSeparator);
    };
    for (std::size_t i = 0; i <= m_words.size(); ++i) {
        const std::string word = i < m_words.size() ? m_words[i] : std::string();  // empty: end mark
        if (startsParam(word)) {
            if (current) params->push_back(std::move(current));
            if (!word.empty()) current = std::make_unique<CIndicatedParam>(word, m_pathSeparator);
        } else if (!current) {
            current = std::make_unique<CIndicatedParam>(word, m_pathSeparator);
        } else {
            if (!current->m_strArgument.empty()) current->m_strArgument += ' ';
            current->m_strArgument += word;
        }
    }
    return true;
}

}  // namespace vormlift
