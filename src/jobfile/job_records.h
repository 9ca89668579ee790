#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vormlift {

/// What an empty or missing closeapp/wait and job/retry mean, in milliseconds.
inline constexpr int kDefaultCloseWait = 10000;
inline constexpr int kDefaultRetry = 5000;

/// One job of the job file. Names and keywords are stored in lower case, paths and texts as written.
class CVormlift {
public:
    virtual ~CVormlift() = default;

    std::string m_strName;
    std::string m_strConditioned;
    std::string m_strExecute;
    std::string m_strArguments;  // what the started program is given, as written
    int m_nPreDelay = 0;
    int m_nPostDelay = 0;
    // One entry in each of the three object lists per object, in file order.
    std::vector<std::string> m_arrSources;
    std::vector<std::string> m_arrTargets;
    std::vector<std::string> m_arrActions;
    // The source's digest as written; nothing: not given. A blank value is given, and no digest.
    std::vector<std::optional<std::string>> m_arrSha256;
    std::string m_strBalloonTitle;
    std::string m_strBalloonDescription;
    int m_nBalloonTimeout = -1;  // -1: the job has no balloon
    // One entry in both close lists per application to close.
    std::vector<std::string> m_arrCloseClasses;
    std::vector<std::string> m_arrCloseWindows;
    std::vector<int> m_arrCloseWaits;  // milliseconds to wait for the application to end; 0 or less: none
    std::string m_strFailJob;          // from the job's last closeapp
    int m_nRetry = kDefaultRetry;      // milliseconds a file in use is retried; 0 or less: not at all
    bool m_bRollback = false;          // all or nothing: the job's changes are undone when one object fails
};

/// One named condition; m_nResult is 1 (holds), 0 (does not hold) or -1 (undecided).
class CCondition {
public:
    virtual ~CCondition() = default;

    std::string m_strName;
    std::string m_strFile;
    std::string m_strBlock;
    std::string m_strMethod;
    std::string m_strOperator;
    std::string m_strReference;
    int m_nResult = -1;
};

}  // namespace vormlift
