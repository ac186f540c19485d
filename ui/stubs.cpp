// Functions of ui/ that other developers implement; each does nothing until
// its real version replaces it (delete the stub in the same commit).


