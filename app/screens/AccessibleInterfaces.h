#pragma once

// Registers what assistive technology sees of the widgets that paint themselves (the filmstrip,
// the review grid, the process navigation, the exposure bar, the shown picture, the badge). Once
// per process; later calls do nothing.
void installAccessibleInterfaces();
