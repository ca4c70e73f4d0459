// What the number statistics window shows, computed without windows.
