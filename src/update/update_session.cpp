// The online update: requests, responses and the merge, without windows.
