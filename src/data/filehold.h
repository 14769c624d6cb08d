#pragma once

#include <QString>

// Who has a database file in use. Every open connection holds its file shared; work that puts another file
// in its place (re-encryption, upgrade, restore) first takes it for its own process alone, so that no
// other process goes on writing to the file it replaces. The holds are locks of the open file (OFD) on a
// byte far past anything the engine locks, so they neither meet the engine's own locks nor go when some
// other descriptor of the file is closed; a process that dies gives them up.
class FileHold {
public:
    FileHold() = default;
    ~FileHold();
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    // Holds the file at path shared, waiting while another process has it alone (for a while, then
    // DbError); when the name was given to a new file meanwhile, that one is held. False, holding nothing,
    // when path names no regular file that can be opened (opening the database then says why) or its file
    // system takes no such locks (takeAlone() then cannot tell, and says yes).
    bool share(const QString& path);
    // Takes the held file for this process alone, waiting up to waitMs for other holders to go (a command
    // that only reads is done soon; a window stays); false, still holding it shared, when one stays.
    bool takeAlone(int waitMs = 0);
    // Holds it shared again after takeAlone().
    void shareAgain();
    void release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    bool m_unsupported = false; // the file system takes no such locks
};

// Whether any connection holds the file at path (one of this process too).
bool fileHeldElsewhere(const QString& path);

// One change of a file at a time: a second waits until the first is done. Blocks.
class ChangeLock {
public:
    explicit ChangeLock(const QString& path);
    ~ChangeLock();
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

private:
    int m_fd = -1;
};
