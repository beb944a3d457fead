#pragma once

#include <string>

/**
 * The smallest pictures of the two kinds the editor takes, holding their pixels and nothing else, so
 * that what the editor keeps and sends of them is the same bytes: a 1 x 1 red PNG and a 1 x 1 JPEG.
 */
namespace SorvanTestPictures
{
	inline const std::string Png(
		"\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53"
		"\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x78\x9C\x63\xF8\xCF\xC0\x00\x00\x03\x01\x01\x00\xC9\xFE\x92\xEF\x00\x00\x00\x00\x49\x45\x4E"
		"\x44\xAE\x42\x60\x82",
		69);
	inline const char* const PngBase64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";
	/** The same PNG with a text chunk ("Comment", "taken by the camera") after its header. */
	inline const char* const PngWithTextBase64 =
		"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAAG3RFWHRDb21tZW50AHRha2VuIGJ5IHRoZSBjYW1lcmHw7FwFAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";

	inline const std::string Jpeg = std::string("\xFF\xD8\xFF\xDB\x00\x43\x00", 7) + std::string(64, '\x01')
		+ std::string("\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00\xFF\xC4\x00\x14\x00\x00\x01", 20) + std::string(15, '\0')
		+ std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x00\xFF\xD9", 13);
	/** The same JPEG with a comment segment ("camera") after its start. */
	inline const std::string JpegWithComment = std::string("\xFF\xD8\xFF\xFE\x00\x08", 6) + "camera" + Jpeg.substr(2);
	inline const char* const JpegBase64 = "/9j/2wBDAAEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQH/wAALCAABAAEBAREA/8QAFAAAAQAAAAAAAAAAAAAAAAAAAP/aAAgBAQAAPwAA/9k=";
}
