// Shared application logic.
