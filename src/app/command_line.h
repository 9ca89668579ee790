#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/path_style.h"

namespace vormlift {

/// The character that starts a parameter name.
inline constexpr char m_cIndicator = '/';

/// Which words that start with the indicator name a parameter.
enum class NameRule {
    kEveryIndicatedWord,  ///< every such word (Windows, where paths do not start with '/')
    kKnownNamesOnly,      ///< only the program's own names, in any case (Linux: "/x.xml" is a path)
};

/// The rule of this platform.
inline constexpr NameRule kPlatformNameRule =
    kPathSeparator == '/' ? NameRule::kKnownNamesOnly : NameRule::kEveryIndicatedWord;

/// The program's parameter names, in lower case.
inline constexpr const char* kParameterNames[] = {"/silent", "/runjob", "/jobfile", "/log", "/?", "/help", "/version"};

/// True when `word` names a parameter under `rule`.
bool IsParameterName(const std::string& word, NameRule rule);

/// One parameter: its name as typed (indicator included) and the words that follow it.
class CIndicatedParam {
public:
    /// A parameter name becomes the name, any other word the argument.
    explicit CIndicatedParam(std::string word, NameRule rule = kPlatformNameRule);
    virtual ~CIndicatedParam() = default;

    std::string m_strParam;
    std::string m_strArgument;
};

using ParamList = std::vector<std::unique_ptr<CIndicatedParam>>;

/// The process command line, split into words once at construction.
class CCommandLine {
public:
    /// `commandLine` is the whole command line, program path first, split into words here.
    explicit CCommandLine(std::string commandLine, NameRule rule = kPlatformNameRule);
    /// `arguments` are the words after the program path as the platform passed them (argv):
    /// nothing is split or joined, so blanks inside a word stay. An empty word is kept as the
    /// two double quotes that Windows passes on for it, so that `/runjob ""` selects no job
    /// on both platforms instead of every job.
    CCommandLine(const std::vector<std::string>& arguments, NameRule rule);
    ~CCommandLine();

    /// Splits the command line into words; false when nothing follows the program path.
    /// A command line made of argv words keeps them.
    bool SplitCommandLine();

    /// Appends one record per parameter in command-line order. False, appending nothing,
    /// when `params` is null or there are no words.
    bool GetIndicatedParams(ParamList* params) const;

    const std::vector<std::string>& Words() const { return m_words; }

private:
    std::string m_commandLine;
    bool m_fromWords = false;
    NameRule m_rule;
    std::vector<std::string> m_words;
};

}  // namespace vormlift
