/*
 * Shared helpers for the updater tests: MakeZip builds zip archive bytes in memory with libzip,
 * and FPluginCopyTest lays down a scratch plugin folder, points the updater at it and reads files
 * back relative to its root.
 */
#pragma once

#include "ModuleShellTestSupport.h"

#include "Updates/SorvanixUpdater.h"

#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

namespace UpdateTest
{
	using namespace ModuleShellTest;

	/* With bSymlink set, Data is the link's target and the entry is marked as a Unix symbolic
	   link. */
	struct FZipEntry
	{
		std::string Name;
		std::string Data;
		bool bSymlink = false;
	};

	/** The bytes of a zip archive holding Entries, in order. */
	inline std::string MakeZip(const std::vector<FZipEntry>& Entries)
	{
		zip_error_t Error;
		zip_error_init(&Error);
		zip_source_t* Buffer = zip_source_buffer_create(nullptr, 0, 0, &Error);
		zip_t* Archive = zip_open_from_source(Buffer, ZIP_TRUNCATE, &Error);
		/* Keeps an extra reference so that zip_close, which releases the archive's hold on the
		   source, leaves the finished bytes readable below; zip_source_free drops it. */
		zip_source_keep(Buffer);
		for (const FZipEntry& Entry : Entries)
		{
			zip_source_t* Data = zip_source_buffer(Archive, Entry.Data.data(), Entry.Data.size(), 0);
			/* ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry, so duplicate
			   entries need patching afterwards; Data is not copied and must stay alive until
			   zip_close. */
			const zip_int64_t Index = zip_file_add(Archive, Entry.Name.c_str(), Data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
			if (Entry.bSymlink)
			{
				/* 0120777 is the Unix symbolic-link file type with all permissions, stored in the
				   top 16 bits of the external attributes. */
				zip_file_set_external_attributes(Archive, Index, 0, ZIP_OPSYS_UNIX, (0120777u << 16));
			}
		}
		zip_close(Archive);
		std::string Bytes;
		zip_source_open(Buffer);
		zip_source_seek(Buffer, 0, SEEK_END);
		const zip_int64_t Size = zip_source_tell(Buffer);
		zip_source_seek(Buffer, 0, SEEK_SET);
		Bytes.resize(Size);
		zip_source_read(Buffer, Bytes.data(), Size);
		zip_source_close(Buffer);
		zip_source_free(Buffer);
		return Bytes;
	}

	/** A scratch copy of a plugin folder outside any checkout: descriptor at the top, a library under Binaries. */
	class FPluginCopyTest : public FModuleShellTest
	{
	protected:
		void SetUp() override
		{
			FModuleShellTest::SetUp();
			PluginNative = HomeNative + "/Plugin";
			WriteFileBytes(PluginNative + "/Sorvanix.uplugin", "old descriptor");
			WriteFileBytes(PluginNative + "/Binaries/Linux/libSorvanix.so", "old library");
			SorvanixUpdater::SetPluginBaseDirForTesting(FromUtf8(PluginNative));
			SorvanixUpdater::FailMoveAfterForTesting(-1);
		}

		void TearDown() override
		{
			/* Both test hooks are reset before the base tear-down so the next test starts from the
			   real plugin folder with no forced failure. */
			SorvanixUpdater::FailMoveAfterForTesting(-1);
			SorvanixUpdater::SetPluginBaseDirForTesting(FString());
			FModuleShellTest::TearDown();
		}

		std::string Live(const std::string& Rel) const { return ReadFileBytes(PluginNative + "/" + Rel); }
		bool Exists(const std::string& Rel) const { return std::filesystem::exists(PluginNative + "/" + Rel); }
		FString StagedDir() const { return FromUtf8(PluginNative + "/Intermediate/Update/staged"); }
		void Stage(const std::string& Rel, const std::string& Data) const { WriteFileBytes(PluginNative + "/Intermediate/Update/staged/" + Rel, Data); }

		std::string PluginNative;
	};
}
