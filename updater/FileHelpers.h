#pragma once
// File helpers of the update engine: the default checksum, sizes, folders, LZ expansion, and
// the placing of a finished download.

#include "platform/os/WindowsPaths.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// Sum of all bytes with 32-bit wrap-around, starting at -1; -1 when the file cannot be opened.
std::int32_t ByteSumChecksum(const QString& fileName);

// Feeds the file in blocks of 4096 bytes, stopping after the first short block, the way both
// checksums read. False when the file cannot be opened or a read fails.
bool forEachChecksumBlock(const QString& fileName, const std::function<void(const unsigned char*, qsizetype)>& block);

// The size in bytes as a 32-bit number; -1 when the file cannot be opened.
std::int32_t GetLocalFileSize(const QString& fileName);

// Creates the folder with its missing parents; true when it exists afterwards. Each folder made
// is appended to `created` (parents first), so a failed run can take them away again.
bool ForceFolders(const QString& folder, QStringList* created = nullptr);

// Expands an SZDD-compressed file next to itself (name with the stored last character put back,
// e.g. setup.ex_ -> setup.exe) and deletes the compressed file; answers the expanded name. A file
// that is not compressed stays as it is and its own name is answered. Empty when the expansion
// failed (the compressed file then stays).
QString LZExpandFile(const QString& fileName);

// Expands an SZDD-compressed file into `targetFolder` under its stored name and keeps the
// compressed file; answers the expanded path. Empty when the file is not compressed (nothing is
// written) or the expansion failed (an existing file of that name keeps its content).
QString LZExpandFileTo(const QString& fileName, const QString& targetFolder);

// Moves the finished file `source` to `target` in one step: the target either keeps its old
// content or has the new one, never half of it. The target's mode is kept; a new program file
// gets 0755, any other new file 0644. On failure `source` is removed and `error` says why.
bool placeFileAtomically(const QString& source, const QString& target, QString* error = nullptr);

// Copies `source` to `target` in the same one-step way as placeFileAtomically and keeps
// `source`. The target's mode is kept; a new program file gets 0755, any other new file 0644.
// Without `sync` the copy is not forced to disk before the rename: a caller that places many
// files flushes their file system once at the end instead (flushFileSystem).
bool copyFileAtomically(const QString& source, const QString& target, QString* error = nullptr, bool sync = true);

// Removes the file's name at once and leaves the freeing of its blocks, which can wait for the
// device, to a background thread (flushFileSystem waits for it). True when the name is gone.
bool removeFile(const QString& path);

// Writes the files placed since the last flush (by placeFileAtomically, and by copyFileAtomically
// without `sync`) to disk, with every folder that names them and `folder` itself; other data
// waiting for the file system is left to it. Returns once the files replaced or removed
// meanwhile are let go as well.
void flushFileSystem(const QString& folder);

struct mspack_system;
// File access for libmspack's decoders that gathers their small reads and writes in buffers of
// 64 KB; the descriptor-based files it opens are closed on exec.
mspack_system* bufferedMspackSystem();

// Creates an empty file with a unique name prefix + random + ".tmp" in `folder`, readable only
// by us; empty when that fails.
QString createUniqueTempFile(const QString& folder, const QString& prefix);

// The same, but the file stays open for writing: answers its descriptor (-1 on failure) and
// puts its name into `path`.
int openUniqueTempFile(const QString& folder, const QString& prefix, QString* path);
