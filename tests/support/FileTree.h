// Folders and files on disk as the tests and the benchmarks make and check
// them. No test framework here: the benchmarks use it too. Every path is
// UTF-8 and goes to the ...W functions; file contents are bytes as given.
#pragma once

#include <string>
#include <vector>

// Removes a folder and everything in it, read-only entries and links to
// folders included (a link goes, not what it points at).
void RemoveTree(const std::string& path);

// The full paths of every file and folder below `folder`, at any depth; a
// folder comes before what it holds. Links to folders are not followed.
std::vector<std::string> FilesBelow(const std::string& folder);

// Creates a folder and every missing parent of it.
void CreateFolders(const std::string& path);

// Creates (or empties) the file `path` and writes `bytes` into it, all of
// them; throws std::runtime_error when it cannot.
void WriteFileBytes(const std::string& path, const std::string& bytes = "");

// Creates a new folder, `prefix` + this process's id + a number, under the
// system's temporary folder; returns its path without a trailing
// backslash. Throws std::runtime_error when it cannot.
std::string MakeUniqueTempFolder(const std::string& prefix);

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "dvtest");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path without a trailing backslash.
    const std::string& Path() const { return FPath; }
    // The full path of a relative name inside the folder.
    std::string operator/(const std::string& relative) const { return FPath + "\\" + relative; }
    // Creates a file (and its folders) holding `bytes`; returns its path.
    // Throws std::runtime_error when the file cannot be written whole.
    std::string File(const std::string& relative, const std::string& bytes = "") const;
    // Creates a folder (and its parents); returns its path.
    std::string Folder(const std::string& relative) const;

private:
    std::string FPath;
};

// "Z:\dir\file" for a path of the Linux file system (Wine's Z: drive), as
// the build gives its own paths; any other path only has its slashes made
// backslashes.
std::string WindowsPathOf(const std::string& unixPath);
