// Shared by the benchmarks: generated trees of files in the temporary
// folder, their removal, the clock, and the verdict lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FileTree.h"

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class BenchFolder {
public:
    explicit BenchFolder(const std::string& stem);
    ~BenchFolder();
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& relative) const { return FPath + "\\" + relative; }

private:
    std::string FPath;
};

// Creates (or empties) a file holding `bytes`.
void WriteBenchFile(const std::string& path, const std::string& bytes = "");

// 10 x 10 x `top` folders in three levels, 10 files in each leaf folder:
// with top = 10, 1,110 folders and 10,000 files.
void MakeTree(const std::string& root, int top);

// `count` files directly in a new folder, every third one a program;
// returns their paths.
std::vector<std::string> MakeFlatFolder(const std::string& folder, int count);

// Seconds on the performance counter.
double Now();
double Seconds(const std::function<void()>& work);
double Median(std::vector<double> values);
double Best(const std::vector<double>& values);

// Prints "target met" when value <= limit, else by how much it is missed.
void PrintVerdict(const std::string& what, double value, double limit, const char* unit);
