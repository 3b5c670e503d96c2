#pragma once
// Stands in for the netplay session until netplay is built: the port never
// creates one, so its pointer stays null. Replaced by the session's header.
#include <string>

namespace port {

class NetSession {
public:
    const std::string& Status() const { return status_; }
    int Player() const { return 0; }

private:
    std::string status_;
};

}  // namespace port
