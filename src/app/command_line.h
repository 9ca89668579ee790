#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/path_style.h"

namespace vormlift {

/// The character that starts a parameter name.
inline constexpr char m_cIndicator = '/';

/// True when `word` names a parameter: it starts with the indicator. Where the path
/// separator is '/' as well, a word holding a second '/' is an absolute path, not a name.
bool IsParameterName(const std::string& word, char pathSeparator);

/// One parameter: its name as typed (indicator included) and the words that follow it.
class CIndicatedParam {
public:
    /// A parameter name becomes the name, any other word the argument.
    explicit CIndicatedParam(std::string word, char pathSeparator = kPathSeparator);
    virtual ~CIndicatedParam() = default;

    std::string m_strParam;
    std::string m_strArgument;
};

using ParamList = std::vector<std::unique_ptr<CIndicatedParam>>;

/// The process command line, split into words once at construction.
class CCommandLine {
public:
    /// `commandLine` is the whole command line, program path first.
    explicit CCommandLine(std::string commandLine, char pathSeparator = kPathSeparator);
    ~CCommandLine();

    /// Splits the command line into words; false when nothing follows the program path.
    bool SplitCommandLine();

    /// Appends one record per parameter in command-line order. False, appending nothing,
    /// when `params` is null or there are no words.
    bool GetIndicatedParams(ParamList* params) const;

    const std::vector<std::string>& Words() const { return m_words; }

private:
    std::string m_commandLine;
    char m_pathSeparator;
    std::vector<std::string> m_words;
};

}  // namespace vormlift
