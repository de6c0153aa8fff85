#pragma once

// The four workspace screens, for the workspace window's section switch: each is built with
// its initial values on the one application state, owned by the given parent.

#include "screens/workspace/AskView.hpp"
#include "screens/workspace/CaptureView.hpp"
#include "screens/workspace/ProjectsView.hpp"
#include "screens/workspace/TasksView.hpp"
