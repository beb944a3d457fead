#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

/** Which backend of the maker's service the plugin talks to. */
enum class ESorvanixBackend : uint8
{
	Production = 0,
	Development = 1,
	Custom = 2,
};
DECLARE_ENUM(ESorvanixBackend)

/**
 * The plugin's project settings ("Plugins" category, configuration "Sorvanix"). Saved as project
 * defaults: the config properties live in the project's "Config/DefaultSorvanix.ini" under the
 * section "[/Script/Sorvanix.SorvanixSettings]", one "Name=Value" line each in the engine's property
 * text form. The class default object reads them when it is made.
 */
class USorvanixSettings : public UObject
{
	DECLARE_CLASS(USorvanixSettings, UObject)
public:
	ESorvanixBackend Backend = ESorvanixBackend::Production;
	/** Base address used when Backend is Custom. */
	FString CustomUrl;

	/** The project-settings category the object is listed under. */
	FName GetCategoryName() const;

	/** The project's default configuration file of the class's configuration name. */
	static FString GetDefaultConfigFilename();

	/** Reads the config properties from the project defaults; missing or unreadable values keep theirs. */
	void LoadConfig();

	/**
	 * Writes the config properties into the project defaults, keeping every other section and every
	 * key of its own section it does not know. False when the file cannot be written.
	 */
	bool TryUpdateDefaultConfigFile();

	virtual void PostInitProperties() override;
};
