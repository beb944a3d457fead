// Keeps a Core part buildable while its folder is empty.
