// Anchor of the precompiled Qt headers.
