#pragma once
// A file system of a few MB mounted on a folder of the test (tmpfs), so a test can fill it and see
// what the program does with a full disk. Only root may mount: elsewhere available() is false and
// reason() says why. Unmounted when the object goes, also after a failed assertion.

#include <QString>

class SmallDisk {
public:
    // Mounts a file system of `megabytes` on `folder` (which must exist and be empty).
    SmallDisk(const QString& folder, int megabytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool available() const { return m_mounted; }
    QString reason() const { return m_reason; }

    // Writes a filler file until the file system has no room left; free() removes it.
    void fill();
    void free();

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_reason;
};
