#pragma once

#include <string>
#include <vector>

// The commands that moved, fired or switched on from a thread other than the
// window's without a flow's ticket since the last take, each as "<command>
// (线程 <thread>, 流程 <last flow seen there>)". Whatever is left at a test's
// end fails that test (testmain.cpp).
std::vector<std::string> takeUntaggedSends();
