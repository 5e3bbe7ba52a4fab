// The bundle starts the program as soon as it is loaded.
createKorvel();
