#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "ModuleDescriptor.h"

class FText;

enum class EPluginEnabledByDefault : uint8
{
	Unspecified,
	Enabled,
	Disabled,
};

/** The contents of a ".uplugin" file. */
struct FPluginDescriptor
{
	int32 FileVersion = 3;
	int32 Version = 0;
	FString VersionName;
	FString FriendlyName;
	FString Description;
	FString Category;
	FString CreatedBy;
	FString CreatedByURL;
	FString DocsURL;
	FString SupportURL;
	FString EngineVersion;
	EPluginEnabledByDefault EnabledByDefault = EPluginEnabledByDefault::Unspecified;
	bool bCanContainContent = false;
	bool bIsBetaVersion = false;
	bool bIsExperimentalVersion = false;
	bool bInstalled = false;
	TArray<FModuleDescriptor> Modules;

	/** Reads the file; false with a reason when it cannot be read or is not a valid descriptor. */
	bool Load(const FString& FileName, FText* OutFailReason = nullptr);
	/** Reads descriptor JSON text. */
	bool Read(const FString& Text, FText* OutFailReason = nullptr);
};

/** One entry of a project descriptor's "Plugins" list. */
struct FPluginReferenceDescriptor
{
	FString Name;
	bool bEnabled = false;
};

/** The part of a ".uproject" file the plugin manager needs. */
struct FProjectDescriptor
{
	int32 FileVersion = 3;
	FString EngineAssociation;
	FString Category;
	FString Description;
	TArray<FPluginReferenceDescriptor> Plugins;

	bool Load(const FString& FileName, FText* OutFailReason = nullptr);
	bool Read(const FString& Text, FText* OutFailReason = nullptr);
	/** The project's own entry for a plugin (names compared ignoring case), or null. */
	const FPluginReferenceDescriptor* FindPluginReference(const FString& PluginName) const;
};
